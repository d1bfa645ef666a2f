/*
 * Writes and removes the registry entries of a component library: its type library, interfaces,
 * control classes and property pages. The single steps change a RegistryStore that the caller
 * supplies, while RegisterServer and UnregisterServer run the type library step through
 * EditRegistry and then leave the classes to ClassFactory::UpdateRegistryAll. Writing and removing
 * build their paths with the same key functions, so they meet at the same keys. The default value
 * of InprocServer32 is the one that GetClassObject in the client reads to find the library.
 */
#include "platform/ComponentRegistration.h"

#include "platform/ComponentServer.h"
#include "platform/ComponentText.h"
#include "platform/TextFile.h"

#include <cstdio>

namespace platform {

using namespace component_io;

namespace {

std::string Root() { return kClassesRoot; }

// Both parts are decimal without padding: 1 and 10 give "1.10".
std::string VersionText(std::uint16_t majorVersion, std::uint16_t minorVersion) {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
}

// Lower case, with no prefix or leading zeros: 1033 gives "409" and 0 gives "0".
std::string HexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

// A ProgID must be one key directly under the root. With a backslash in it, registering would
// write, and unregistering would delete, a key somewhere deeper in the tree.
bool IsValidKeyName(const std::string& name) {
    return RegistryStore::IsValidKeyPath(name) && name.find('\\') == std::string::npos;
}

}  // namespace

std::string ClassKeyPath(const Guid& classId) { return Root() + "\\CLSID\\" + GuidToText(classId); }

std::string TypeLibraryKeyPath(const Guid& libraryId, std::uint16_t majorVersion, std::uint16_t minorVersion) {
    return Root() + "\\TypeLib\\" + GuidToText(libraryId) + "\\" + VersionText(majorVersion, minorVersion);
}

std::string InterfaceKeyPath(const Guid& interfaceId) { return Root() + "\\Interface\\" + GuidToText(interfaceId); }

bool RegisterTypeLibrary(RegistryStore& store, const TypeLibraryDesc& library, const std::string& libraryPath) {
    if (!IsAbsolutePath(libraryPath)) return false;
    const std::string version = VersionText(library.majorVersion, library.minorVersion);
    const std::string key = TypeLibraryKeyPath(library.guid, library.majorVersion, library.minorVersion);
    // Once a write fails, ok stays false and the && skips every later write; entries already made
    // remain in the store.
    bool ok = store.SetValue(key, "", library.helpText);
    ok = ok && store.SetValue(key + "\\FLAGS", "", std::to_string(library.flags));
    ok = ok && store.SetValue(key + "\\" + HexText(library.locale) + "\\linux", "", libraryPath);
    ok = ok && store.SetValue(key + "\\HELPDIR", "", FolderOf(libraryPath));
    for (const TypeDesc& type : library.types) {
        if (!ok) break;
        if (type.kind != TypeKind::DispatchInterface) continue;
        const std::string interfaceKey = InterfaceKeyPath(type.guid);
        // The interface key carries no version, so registering a second version of the library
        // takes the key over. The "Version" value records which version holds it, and
        // UnregisterTypeLibrary relies on that.
        ok = store.SetValue(interfaceKey, "", type.name) &&
             store.SetValue(interfaceKey + "\\TypeLib", "", GuidToText(library.guid)) &&
             store.SetValue(interfaceKey + "\\TypeLib", "Version", version);
    }
    return ok;
}

bool RegisterControlClass(RegistryStore& store, const ControlClassInfo& info) {
    if (!IsAbsolutePath(info.libraryPath) || !IsValidKeyName(info.progId)) return false;
    const std::string key = ClassKeyPath(info.classId);
    const std::string classId = GuidToText(info.classId);
    bool ok = store.SetValue(key, "", info.userTypeName);
    ok = ok && store.SetValue(key + "\\InprocServer32", "", info.libraryPath);
    ok = ok && store.SetValue(key + "\\InprocServer32", "ThreadingModel", info.threadingModel);
    // This key has no value: its presence alone marks the class as a control.
    ok = ok && store.CreateKey(key + "\\Control");
    ok = ok && store.SetValue(key + "\\ToolboxBitmap32", "",
                              info.libraryPath + ", " + std::to_string(info.toolboxBitmap));
    ok = ok && store.SetValue(key + "\\MiscStatus", "", "0");
    // The subkey 1 is the content aspect, and the "0" above serves the other aspects. InsideOut
    // with InvisibleAtRuntime is 0x80 + 0x400, stored as "1152".
    ok = ok && store.SetValue(key + "\\MiscStatus\\1", "", std::to_string(info.miscStatus));
    ok = ok && store.SetValue(key + "\\ProgID", "", info.progId);
    ok = ok && store.SetValue(key + "\\TypeLib", "", GuidToText(info.typeLibraryId));
    ok = ok && store.SetValue(key + "\\Version", "", VersionText(info.majorVersion, info.minorVersion));
    // The way back from a ProgID to its class, kept outside the class's key; UnregisterClass must
    // therefore be given the ProgID to remove it.
    ok = ok && store.SetValue(Root() + "\\" + info.progId, "", info.userTypeName);
    ok = ok && store.SetValue(Root() + "\\" + info.progId + "\\CLSID", "", classId);
    return ok;
}

bool RegisterPropertyPageClass(RegistryStore& store, const Guid& classId, const std::string& name,
                               const std::string& libraryPath) {
    if (!IsAbsolutePath(libraryPath)) return false;
    const std::string key = ClassKeyPath(classId);
    // A page needs only its name and path, as it is created by class identifier and GetClassObject
    // reads no more than the path.
    return store.SetValue(key, "", name) && store.SetValue(key + "\\InprocServer32", "", libraryPath);
}

bool UnregisterTypeLibrary(RegistryStore& store, const Guid& libraryId, std::uint16_t majorVersion,
                           std::uint16_t minorVersion) {
    const std::string key = TypeLibraryKeyPath(libraryId, majorVersion, minorVersion);
    // When this version's key cannot be deleted, the library's key and the interfaces are left
    // alone.
    if (!store.DeleteTree(key)) return false;
    const std::string libraryKey = Root() + "\\TypeLib\\" + GuidToText(libraryId);
    // With 1.0 removed and 2.0 still registered, the library's key has a subkey left and must
    // stay.
    if (store.SubKeys(libraryKey).empty()) store.DeleteTree(libraryKey);

    const std::string interfaces = Root() + "\\Interface";
    const std::string libraryText = GuidToText(libraryId);
    const std::string version = VersionText(majorVersion, minorVersion);
    for (const std::string& name : store.SubKeys(interfaces)) {
        const std::string typeLibKey = interfaces + "\\" + name + "\\TypeLib";
        const std::optional<std::string> registeredLibrary = store.GetValue(typeLibKey, "");
        const std::optional<std::string> registeredVersion = store.GetValue(typeLibKey, "Version");
        // Both library and version must match, so an interface since taken over by version 2.0
        // survives the removal of 1.0. Identifiers are compared without case because their
        // hexadecimal digits may be stored in either.
        if (registeredLibrary && registeredVersion && EqualsNoCase(*registeredLibrary, libraryText) &&
            *registeredVersion == version) {
            store.DeleteTree(interfaces + "\\" + name);
        }
    }
    return true;
}

bool UnregisterClass(RegistryStore& store, const Guid& classId, const std::string& progId) {
    // The result is ignored, so removing a class that is not there still succeeds. An invalid
    // ProgID gives false, but only after the class's key has been dealt with.
    store.DeleteTree(ClassKeyPath(classId));
    if (progId.empty()) return true;
    if (!IsValidKeyName(progId)) return false;
    store.DeleteTree(Root() + "\\" + progId);
    return true;
}

HRESULT RegisterServer(const TypeLibraryDesc& library, const std::string& libraryPath) {
    bool typeLibraryDone = false;
    // The callback returns true even when RegisterTypeLibrary fails part way, so that outcome
    // comes out through typeLibraryDone and is tested beside the result of the edit.
    const HRESULT stored = EditRegistry([&](RegistryStore& store) {
        typeLibraryDone = RegisterTypeLibrary(store, library, libraryPath);
        return true;
    });
    if (Failed(stored) || !typeLibraryDone) return SELFREG_E_TYPELIB;
    // Reached only when the type library is registered; its entries stay in place if the classes
    // then fail.
    if (!ClassFactory::UpdateRegistryAll(true)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterServer(const TypeLibraryDesc& library) {
    bool typeLibraryDone = false;
    // Here the callback returns the outcome itself, unlike in RegisterServer. A type library that
    // is not registered ends the work with SELFREG_E_TYPELIB before any class is removed, so a
    // second run does not reach the classes.
    const HRESULT stored = EditRegistry([&](RegistryStore& store) {
        typeLibraryDone = UnregisterTypeLibrary(store, library.guid, library.majorVersion, library.minorVersion);
        return typeLibraryDone;
    });
    if (Failed(stored) || !typeLibraryDone) return SELFREG_E_TYPELIB;
    if (!ClassFactory::UpdateRegistryAll(false)) return SELFREG_E_CLASS;
    return S_OK;
}

}  // namespace platform

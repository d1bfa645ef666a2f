#pragma once
// Self-registration of a component library: the registry entries of its type library, its
// control classes and its property pages, and the two steps of DllRegisterServer and
// DllUnregisterServer.
//
// Entries (all under HKEY_CLASSES_ROOT; "@" is a key's default value):
//   type library  TypeLib\{lib}\1.0  @ help text
//                 TypeLib\{lib}\1.0\FLAGS  @ the library flags in decimal
//                 TypeLib\{lib}\1.0\<locale in hex>\linux  @ the library's path
//                 TypeLib\{lib}\1.0\HELPDIR  @ the library's folder
//                 Interface\{iid}  @ name;  Interface\{iid}\TypeLib  @ {lib}, "Version" 1.0
//                 (one for each dispatch interface of the library)
//   control class CLSID\{clsid}  @ user type name
//                 CLSID\{clsid}\InprocServer32  @ the library's path, "ThreadingModel"
//                 CLSID\{clsid}\Control, \ToolboxBitmap32 @ "<path>, <bitmap>",
//                 \MiscStatus @ "0", \MiscStatus\1 @ the misc-status flags in decimal,
//                 \ProgID @ ProgID, \TypeLib @ {lib}, \Version @ "1.0"
//                 <ProgID>  @ user type name;  <ProgID>\CLSID  @ {clsid}
//   property page CLSID\{clsid}  @ name;  CLSID\{clsid}\InprocServer32  @ the library's path

#include "platform/ComponentBase.h"
#include "platform/Registry.h"
#include "platform/TypeLibrary.h"

#include <cstdint>
#include <string>

namespace platform {

// Misc-status flags of a control class (the platform's own values).
namespace MiscStatus {
constexpr std::uint32_t RecomposeOnResize = 0x1;
constexpr std::uint32_t CantLinkInside = 0x10;
constexpr std::uint32_t InsideOut = 0x80;
constexpr std::uint32_t InvisibleAtRuntime = 0x400;
constexpr std::uint32_t SetClientSiteFirst = 0x20000;
}  // namespace MiscStatus

struct ControlClassInfo {
    Guid classId;
    std::string progId;
    std::string userTypeName;
    std::string libraryPath;  // absolute
    int toolboxBitmap = 1;
    std::string threadingModel = "Apartment";
    std::uint32_t miscStatus = 0;
    Guid typeLibraryId;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
};

std::string ClassKeyPath(const Guid& classId);  // HKEY_CLASSES_ROOT\CLSID\{...}
std::string TypeLibraryKeyPath(const Guid& libraryId, std::uint16_t majorVersion, std::uint16_t minorVersion);
std::string InterfaceKeyPath(const Guid& interfaceId);

// Each returns false (having written what it wrote) when an entry cannot be written: an empty
// or relative library path, a ProgID that is no valid key name.
bool RegisterTypeLibrary(RegistryStore& store, const TypeLibraryDesc& library, const std::string& libraryPath);
bool RegisterControlClass(RegistryStore& store, const ControlClassInfo& info);
bool RegisterPropertyPageClass(RegistryStore& store, const Guid& classId, const std::string& name,
                               const std::string& libraryPath);

// Removes the version's keys (and the library's key when no version is left) and the keys of
// the interfaces registered with that version. False when that version is not registered.
bool UnregisterTypeLibrary(RegistryStore& store, const Guid& libraryId, std::uint16_t majorVersion,
                           std::uint16_t minorVersion);
// Removes the class's key and, when progId is not empty, the ProgID's key.
bool UnregisterClass(RegistryStore& store, const Guid& classId, const std::string& progId);

// The two steps of DllRegisterServer: the type library (failure: SELFREG_E_TYPELIB), then
// UpdateRegistry of every class factory of the library (failure: SELFREG_E_CLASS); S_OK.
// Nothing is rolled back. libraryPath is the library's own (ModulePathOf).
HRESULT RegisterServer(const TypeLibraryDesc& library, const std::string& libraryPath);
// The same two steps of DllUnregisterServer, removing.
HRESULT UnregisterServer(const TypeLibraryDesc& library);

}  // namespace platform

#pragma once
// The registry store: where component libraries record their classes and type libraries,
// and where a container looks up the library of a class.
//
// Keys form a tree; a key's path is its names joined by "\" from a root name such as
// "HKEY_CLASSES_ROOT" ("HKEY_CLASSES_ROOT\\CLSID\\{...}\\InprocServer32"). A key holds named
// text values and a default value (the name ""). Key and value names are compared without
// regard to ASCII case and keep the case they were written with.
//
// The store is a text file:
//     TARVO REGISTRY 1
//
//     [HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32]
//     @="/usr/lib/tarvo/libLodrix.so"
//     "ThreadingModel"="Apartment"
// one "[path]" line per key, then its values ("@" is the default value); in the quoted texts
// "\\", "\"" and "\xHH" (any byte below 0x20, 0x7F and above) stand for themselves.
// Its location is the setting TARVO_REGISTRY (an environment variable holding the file's
// path); without it, "tarvo/registry" in the user's configuration folder ($XDG_CONFIG_HOME, or
// ~/.config). Tests point TARVO_REGISTRY at a temporary file.

#include "platform/ComponentBase.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class RegistryStore {
public:
    // A path is valid when it has at least one name, no empty name, and no byte below 0x20
    // or 0x7F in it.
    static bool IsValidKeyPath(const std::string& path);

    // Reads the text form; std::nullopt (and *error, with the line number) when it is not one.
    // An empty text is an empty store.
    static std::optional<RegistryStore> Parse(const std::string& text, std::string* error = nullptr);
    std::string Serialize() const;

    bool KeyExists(const std::string& path) const;
    // Creates the key and every missing key above it; false for an invalid path.
    bool CreateKey(const std::string& path);
    // Sets a value, creating its key; name "" is the default value. False for an invalid path.
    bool SetValue(const std::string& path, const std::string& name, const std::string& value);
    std::optional<std::string> GetValue(const std::string& path, const std::string& name) const;
    // False when there was no such value.
    bool DeleteValue(const std::string& path, const std::string& name);
    // Removes the key with every key below it; false when it did not exist.
    bool DeleteTree(const std::string& path);

    // The names of the keys directly below path, in the order of their paths.
    std::vector<std::string> SubKeys(const std::string& path) const;
    // The values of a key in the order they were first set.
    std::vector<std::pair<std::string, std::string>> Values(const std::string& path) const;
    // Every key's path, parents before children.
    std::vector<std::string> KeyPaths() const;

private:
    struct Key {
        std::string path;  // as written
        std::vector<std::pair<std::string, std::string>> values;
    };
    static std::string Canonical(const std::string& path);
    Key* Find(const std::string& path);
    const Key* Find(const std::string& path) const;

    std::map<std::string, Key> keys_;  // by lower-case path
};

// Where the store lives (see above).
std::string RegistryLocation();

// Reads the store. A missing file is an empty store. REGDB_E_READREGDB (and *error) when the
// file cannot be read, is not a regular file (a FIFO, a folder, a device: never waited on) or
// is not a store.
HRESULT ReadRegistry(RegistryStore* store, std::string* error = nullptr);

// Changes the store: waits for other writers (in this and other processes) to finish, reads
// it, runs edit and, when edit returns true, replaces the file at once with the edited store
// (written beside it, then renamed over it), creating its folder when needed. A file that
// ReadRegistry refuses is never replaced. S_OK, S_FALSE when edit declined, REGDB_E_READREGDB or
// REGDB_E_WRITEREGDB (with *error).
HRESULT EditRegistry(const std::function<bool(RegistryStore&)>& edit, std::string* error = nullptr);

// The root key of classes, interfaces and type libraries.
extern const char* const kClassesRoot;  // "HKEY_CLASSES_ROOT"

}  // namespace platform

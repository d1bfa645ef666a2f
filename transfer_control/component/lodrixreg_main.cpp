// lodrixreg [-u] <libLodrix.so>
// Registers the Lodrix control library (or, with -u, unregisters it): loads it and calls
// its DllRegisterServer (DllUnregisterServer), which write (remove) its entries in the
// registry store. Exit codes: 0 done, 1 the library's call failed, 2 usage, 3 the library
// does not load, 4 it lacks the entry point.

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Component.h"
#include "platform/Registry.h"

int main(int argc, char** argv)
{
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 && library == nullptr && !unregister) {
            unregister = true;
        } else if (library == nullptr && argv[i][0] != '\0') {
            library = argv[i];
        } else {
            library = nullptr;
            break;
        }
    }
    if (library == nullptr) {
        std::fprintf(stderr, "usage: lodrixreg [-u] <libLodrix.so>\n");
        return 2;
    }
    // Loaded by its absolute path, so the file named is the one that runs.
    char resolved[PATH_MAX];
    if (::realpath(library, resolved) == nullptr) {
        std::fprintf(stderr, "lodrixreg: cannot find %s: %s\n", library, std::strerror(errno));
        return 3;
    }
    void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "lodrixreg: cannot load %s: %s\n", resolved, why != nullptr ? why : "unknown failure");
        return 3;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<platform::DllRegisterServerFunction>(::dlsym(handle, entryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "lodrixreg: %s has no %s\n", resolved, entryName);
        return 4;
    }
    const platform::HRESULT hr = entry();
    const std::string store = platform::RegistryLocation();
    if (platform::Failed(hr)) {
        std::fprintf(stderr, "lodrixreg: %s in %s failed (registry %s): %s\n", entryName, resolved, store.c_str(),
                     platform::ResultText(hr).c_str());
        // The library reports only a code; a store that cannot be used, or whose writers' lock
        // cannot be taken, is the usual cause. An edit that declines tells which and writes
        // nothing.
        std::string why;
        if (platform::Failed(platform::EditRegistry([](platform::RegistryStore&) { return false; }, &why)))
            std::fprintf(stderr, "lodrixreg: the registry store cannot be used: %s\n", why.c_str());
        return 1;
    }
    std::printf("lodrixreg: %s in %s succeeded (registry %s).\n", entryName, resolved, store.c_str());
    return 0;
}

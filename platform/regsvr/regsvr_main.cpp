// tarvo-regsvr [-u] <library.so>
// Loads a component library and calls its DllRegisterServer (or, with -u, its
// DllUnregisterServer), which write (or remove) its entries in the registry store.
// Exit codes: 0 done, 1 the library's call failed, 2 usage, 3 the library does not load,
// 4 it lacks the entry point.

#include "platform/Component.h"
#include "platform/Registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: tarvo-regsvr [-u] <library.so>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 && library == nullptr) {
            unregister = true;
        } else if (library == nullptr && argv[i][0] != '\0') {
            library = argv[i];
        } else {
            return Usage();
        }
    }
    if (library == nullptr) return Usage();

    // The library is loaded by its absolute path, never looked for along the loader's search
    // path, so the file named on the command line is the one that runs.
    char resolved[PATH_MAX];
    if (::realpath(library, resolved) == nullptr) {
        std::fprintf(stderr, "tarvo-regsvr: cannot find %s: %s\n", library, std::strerror(errno));
        return 3;
    }
    void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "tarvo-regsvr: cannot load %s: %s\n", resolved, why != nullptr ? why : "unknown failure");
        return 3;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<platform::DllRegisterServerFunction>(::dlsym(handle, entryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "tarvo-regsvr: %s has no %s; it is not a self-registering library\n", resolved,
                     entryName);
        ::dlclose(handle);
        return 4;
    }
    const platform::HRESULT hr = entry();
    const std::string store = platform::RegistryLocation();
    int status = 0;
    if (platform::Succeeded(hr)) {
        std::printf("%s in %s succeeded (registry %s).\n", entryName, resolved, store.c_str());
    } else {
        std::fprintf(stderr, "%s in %s failed (registry %s). Return code was: %s\n", entryName, resolved,
                     store.c_str(), platform::ResultText(hr).c_str());
        status = 1;
    }
    // Not unloaded: the process ends here, and unloading a library whose static objects may
    // still be referenced gains nothing.
    return status;
}

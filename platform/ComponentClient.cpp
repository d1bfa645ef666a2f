/*
 * Creates objects from registered libraries, makes late-bound calls on them and receives their
 * events. A class identifier leads through the registry to a library path, then to the library's
 * DllGetClassObject, its factory and finally the object. Loaded libraries are kept in one
 * process-wide cache behind a mutex, which LoadLibrary fills and FreeUnusedLibraries empties. For
 * events, ConnectEvents ties a sink, such as an EventSink, to a source and yields the cookie that
 * DisconnectEvents needs later.
 */
#include "platform/ComponentClient.h"

#include "platform/Registry.h"

#include <map>
#include <mutex>

#include <dlfcn.h>

namespace platform {

namespace {

// In a cached entry handle and getClassObject are never null, but canUnloadNow may be. Copies do
// not own the handle; only the cache entry decides when it is closed.
struct LoadedLibrary {
    void* handle = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

struct LibraryCache {
    std::mutex mutex;
    std::map<std::string, LoadedLibrary> byPath;
};

// A local static is built on first use, and the language makes that first use wait for one thread
// to finish building it.
LibraryCache& Libraries() {
    static LibraryCache cache;
    return cache;
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// The loaded library at path, loading it on first use.
HRESULT LoadLibrary(const std::string& path, LoadedLibrary* library, std::string* error) {
    LibraryCache& cache = Libraries();
    // Held across both the lookup and the load, so two threads asking for one path cannot both
    // load it. The mutex is not recursive, so a library's load-time initializers must not create
    // objects through this cache.
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The key is the path exactly as registered: two spellings of one file make two entries, each
    // with its own dlopen reference to be closed.
    const auto found = cache.byPath.find(path);
    if (found != cache.byPath.end()) {
        *library = found->second;
        return S_OK;
    }
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not in the
    // middle of a later call. RTLD_LOCAL keeps the library's symbols, such as its
    // DllGetClassObject, from serving libraries loaded afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept; it can
        // be null.
        const char* why = ::dlerror();
        SetError(error, "cannot load " + path + ": " + (why != nullptr ? why : "unknown failure"));
        return CO_E_DLLNOTFOUND;
    }
    LoadedLibrary loaded;
    loaded.handle = handle;
    loaded.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    loaded.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(handle, "DllCanUnloadNow"));
    // Only this entry point is required. A library without it is closed and not cached, so the
    // next request tries the load again.
    if (loaded.getClassObject == nullptr) {
        ::dlclose(handle);
        SetError(error, path + " has no DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    cache.byPath[path] = loaded;
    *library = loaded;
    return S_OK;
}

}  // namespace

HRESULT GetClassObject(const Guid& classId, const Guid& iid, void** object, std::string* error) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The store is read afresh on each call, so a class registered while the process runs is found
    // without a restart.
    RegistryStore store;
    const HRESULT read = ReadRegistry(&store, error);
    if (Failed(read)) return read;

    const std::string classKey = std::string(kClassesRoot) + "\\CLSID\\" + GuidToText(classId) + "\\InprocServer32";
    const std::optional<std::string> path = store.GetValue(classKey, "");
    if (!path || path->empty()) {
        SetError(error, "the class " + GuidToText(classId) + " is not registered in " + RegistryLocation());
        return REGDB_E_CLASSNOTREG;
    }
    // Only an absolute path: a bare or relative name would be searched for in places that
    // the registration never named.
    if ((*path)[0] != '/') {
        SetError(error, "the class " + GuidToText(classId) + " names the library \"" + *path +
                            "\", which is not an absolute path");
        return CO_E_DLLNOTFOUND;
    }
    LoadedLibrary library;
    const HRESULT loaded = LoadLibrary(*path, &library, error);
    if (Failed(loaded)) return loaded;
    // LoadLibrary has released the cache lock by now, so the library's code may itself create
    // objects through this layer. Nothing here stops an unload during the call, which is why
    // FreeUnusedLibraries must not run at the same time.
    const HRESULT hr = library.getClassObject(&classId, &iid, object);
    if (Failed(hr)) SetError(error, *path + " has no factory of " + GuidToText(classId) + ": " + ResultText(hr));
    return hr;
}

HRESULT CreateInstance(const Guid& classId, const Guid& iid, void** object, std::string* error) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    // On failure GetClassObject has already put the reason in *error, so the code is passed on
    // without another text.
    const HRESULT got = GetClassObject(classId, IClassFactory::kIid, factory.PutVoid(), error);
    if (Failed(got)) return got;
    const HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    if (Failed(hr)) SetError(error, "the factory of " + GuidToText(classId) + " failed: " + ResultText(hr));
    return hr;
}

HRESULT CreateInstance(const std::string& classIdText, const Guid& iid, void** object, std::string* error) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Text in the wrong form, for example without its braces, ends in CO_E_CLASSSTRING before the
    // registry is read.
    const std::optional<Guid> classId = GuidFromText(classIdText);
    if (!classId) {
        SetError(error, "\"" + classIdText + "\" is not a class identifier");
        return CO_E_CLASSSTRING;
    }
    return CreateInstance(*classId, iid, object, error);
}

std::size_t FreeUnusedLibraries() {
    LibraryCache& cache = Libraries();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::size_t unloaded = 0;
    for (auto it = cache.byPath.begin(); it != cache.byPath.end();) {
        // Compared with S_OK and not tested with Succeeded, because S_FALSE is 1 and also counts
        // as success, yet means that the library is still in use. A library without
        // DllCanUnloadNow stays loaded.
        if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK) {
            ::dlclose(it->second.handle);
            // The handle lives in the entry, so it is closed before the erase, which returns the
            // next entry to visit.
            it = cache.byPath.erase(it);
            ++unloaded;
        } else {
            ++it;
        }
    }
    return unloaded;
}

HRESULT GetProperty(IDispatch* object, DispId dispid, Variant* value) {
    if (object == nullptr || value == nullptr) return E_POINTER;
    return object->Invoke(dispid, InvokeKind::PropertyGet, {}, value);
}

HRESULT PutProperty(IDispatch* object, DispId dispid, const Variant& value) {
    if (object == nullptr) return E_POINTER;
    // The new value travels as the single argument, and a put has no result to receive.
    return object->Invoke(dispid, InvokeKind::PropertyPut, {value}, nullptr);
}

HRESULT CallMethod(IDispatch* object, DispId dispid, const std::vector<Variant>& arguments, Variant* result) {
    if (object == nullptr) return E_POINTER;
    return object->Invoke(dispid, InvokeKind::Method, arguments, result);
}

ComPtr<EventSink> EventSink::Create(const Guid& eventIid, Handler handler) {
    // A new sink starts with count_ at 1, and that reference is the one the returned pointer takes
    // over.
    return ComPtr<EventSink>::Attach(new EventSink(eventIid, std::move(handler)));
}

EventSink::EventSink(const Guid& eventIid, Handler handler) : eventIid_(eventIid), handler_(std::move(handler)) {}

HRESULT EventSink::QueryInterface(const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // The event interface is answered with the same IDispatch pointer, since events arrive through
    // Invoke. The cast comes before the conversion to void* so that the caller gets the address of
    // that base.
    if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == eventIid_) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t EventSink::AddRef() { return count_.fetch_add(1) + 1; }

std::uint32_t EventSink::Release() {
    // fetch_sub returns the old count, so just one caller sees it reach 0. The result is kept in a
    // local because count_ is gone after the delete.
    const std::uint32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT EventSink::GetTypeInfoCount(std::uint32_t* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT EventSink::GetTypeInfo(std::uint32_t, const TypeDesc** type) {
    if (type != nullptr) *type = nullptr;
    return E_NOTIMPL;
}

HRESULT EventSink::Invoke(DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments, Variant* result) {
    // An event is a method call, so property requests are refused. The handler runs on the calling
    // thread before Invoke returns, and an empty handler drops the event with S_OK.
    if (kind != InvokeKind::Method) return DISP_E_MEMBERNOTFOUND;
    if (result != nullptr) *result = Variant();
    if (handler_) handler_(dispid, arguments);
    return S_OK;
}

HRESULT ConnectEvents(IUnknown* source, const Guid& eventIid, IUnknown* sink, std::uint32_t* cookie) {
    if (source == nullptr || sink == nullptr || cookie == nullptr) return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    // Both interfaces are held only for this call; afterwards the cookie is all the caller has of
    // the connection.
    HRESULT hr = source->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid());
    if (Failed(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventIid, point.Put());
    if (Failed(hr)) return hr;
    return point->Advise(sink, cookie);
}

// Finds the connection point again from source and eventIid, so both must be those given to
// ConnectEvents, as a cookie has meaning only to the point that issued it.
HRESULT DisconnectEvents(IUnknown* source, const Guid& eventIid, std::uint32_t cookie) {
    if (source == nullptr) return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid());
    if (Failed(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventIid, point.Put());
    if (Failed(hr)) return hr;
    return point->Unadvise(cookie);
}

}  // namespace platform

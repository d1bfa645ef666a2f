#pragma once
// What a container uses: creating an object by its class identifier, calling it by dispatch
// identifier, and receiving its events.
//
// Creating an object reads the registry store (Registry.h) for the class's in-process
// library ("HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32", default value: the library's
// absolute path), loads that library once per process, and asks its DllGetClassObject for the
// class's factory. A loaded library stays loaded until FreeUnusedLibraries finds that it can
// be unloaded (DllCanUnloadNow), so no object ever outlives its code.

#include "platform/Component.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The factory of a registered class (a new reference). Failures: CO_E_CLASSSTRING (not a class
// identifier), REGDB_E_READREGDB (the store cannot be read), REGDB_E_CLASSNOTREG (no in-process
// library registered), CO_E_DLLNOTFOUND (the registered path is not absolute, or the library
// does not load), CO_E_ERRORINDLL (it has no DllGetClassObject), or what the library answers.
// *error (when given) says which, with the loader's own description.
HRESULT GetClassObject(const Guid& classId, const Guid& iid, void** object, std::string* error = nullptr);

// A new object of a registered class, through its factory.
HRESULT CreateInstance(const Guid& classId, const Guid& iid, void** object, std::string* error = nullptr);
HRESULT CreateInstance(const std::string& classIdText, const Guid& iid, void** object,
                       std::string* error = nullptr);

template <class T>
HRESULT CreateInstance(const std::string& classIdText, ComPtr<T>* object, std::string* error = nullptr) {
    return CreateInstance(classIdText, T::kIid, object->PutVoid(), error);
}

// Unloads every loaded library that answers S_OK to DllCanUnloadNow; returns how many.
// Call it on the thread that uses the objects, never while a call into one is running.
std::size_t FreeUnusedLibraries();

// Late-bound calls.
HRESULT GetProperty(IDispatch* object, DispId dispid, Variant* value);
HRESULT PutProperty(IDispatch* object, DispId dispid, const Variant& value);
HRESULT CallMethod(IDispatch* object, DispId dispid, const std::vector<Variant>& arguments, Variant* result);

// A container's receiver of one event interface: every event goes to the handler.
class EventSink : public IDispatch {
public:
    using Handler = std::function<void(DispId dispid, const std::vector<Variant>& arguments)>;
    static ComPtr<EventSink> Create(const Guid& eventIid, Handler handler);

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, const TypeDesc** type) override;
    HRESULT Invoke(DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments, Variant* result) override;

private:
    EventSink(const Guid& eventIid, Handler handler);
    virtual ~EventSink() = default;
    Guid eventIid_;
    Handler handler_;
    std::atomic<std::uint32_t> count_{1};
};

// Connects sink to the connection point of eventIid of source; *cookie names the connection
// for DisconnectEvents.
HRESULT ConnectEvents(IUnknown* source, const Guid& eventIid, IUnknown* sink, std::uint32_t* cookie);
HRESULT DisconnectEvents(IUnknown* source, const Guid& eventIid, std::uint32_t cookie);

}  // namespace platform

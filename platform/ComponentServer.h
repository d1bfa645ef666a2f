#pragma once
// What a component library builds its objects and entry points from: the count of its live
// objects and locks, reference counts, static class factories, connection points for events,
// and the library's own path.
//
// The platform library is compiled with hidden symbols, so a component library that links it
// keeps its own private copy of everything here: its own object count and its own list of
// factories, apart from the program that loads it.

#include "platform/Component.h"
#include "platform/Registry.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// The live objects and locks of this module (the library or program this code is linked into).
void ModuleLock();
void ModuleUnlock();
std::int32_t ModuleLockCount();

// The absolute path of the loaded library or program that holds address (a function or
// object of it); "" when it cannot be found.
std::string ModulePathOf(const void* address);

// The reference count of one object, which also counts the object against its module while
// it lives. Starts at 1: the creator's reference.
class ObjectRefCount {
public:
    ObjectRefCount();
    ~ObjectRefCount();
    ObjectRefCount(const ObjectRefCount&) = delete;
    ObjectRefCount& operator=(const ObjectRefCount&) = delete;

    std::uint32_t AddRef();
    // The count left; the object deletes itself when it reaches 0.
    std::uint32_t Release();

private:
    std::atomic<std::uint32_t> count_{1};
};

// The apartment of an apartment-threaded object: the thread that created it, the only one its
// container may call it from. Reference counting and QueryInterface stay callable from any
// thread; a call that reads or changes the object's state from another thread is refused with
// RPC_E_WRONG_THREAD before it touches anything, as a call from outside an apartment is.
class ApartmentThread {
public:
    ApartmentThread() = default;  // the constructing thread
    bool IsCurrent() const { return std::this_thread::get_id() == owner_; }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
};

// A class factory that lives as a static object of its library, constructed when the
// library is loaded. Its references lock the library; it is never deleted by Release.
class ClassFactory : public IClassFactory {
public:
    // Makes a new object and hands out its interface iid (a new reference).
    using Creator = HRESULT (*)(const Guid& iid, void** object);

    ClassFactory(const Guid& classId, std::string progId, Creator creator);
    virtual ~ClassFactory();
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    const Guid& ClassId() const { return classId_; }
    const std::string& ProgId() const { return progId_; }

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

    // Writes (registering) or removes (not registering) the class's registry entries.
    virtual bool UpdateRegistry(RegistryStore& store, bool registering) = 0;

    // For DllGetClassObject: the factory of classId among this library's factories;
    // CLASS_E_CLASSNOTAVAILABLE when it has none.
    static HRESULT GetClassObject(const Guid& classId, const Guid& iid, void** object);
    // For DllCanUnloadNow: S_OK when this library has no live object and no lock, else S_FALSE.
    static HRESULT CanUnloadNow();
    // UpdateRegistry of every factory of this library, in the order they were constructed, in one
    // change of the store. It stops at the first factory that fails; what the factories before
    // it wrote stays. False (and *error) when a factory or the store fails.
    static bool UpdateRegistryAll(bool registering, std::string* error = nullptr);

private:
    Guid classId_;
    std::string progId_;
    Creator creator_;
};

// One outgoing (event) interface of an object. It is a part of its owner: its references
// are the owner's. The owner fires events through it on its own thread. The point of an
// apartment-threaded owner (apartment given) connects and disconnects sinks on that thread
// only: elsewhere Advise and Unadvise answer RPC_E_WRONG_THREAD.
class ConnectionPoint : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown& owner, const Guid& eventIid, const ApartmentThread* apartment = nullptr);
    ~ConnectionPoint();  // releases every connected sink
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT GetConnectionInterface(Guid* iid) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Calls Invoke(dispid, Method, arguments) on every connected sink, in the order they were
    // connected; a sink may disconnect itself while it is called. Returns the sinks called.
    std::size_t Fire(DispId dispid, const std::vector<Variant>& arguments = {});
    std::size_t ConnectionCount() const;
    void UnadviseAll();

private:
    IUnknown& owner_;
    Guid eventIid_;
    const ApartmentThread* apartment_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> sinks_;
    std::uint32_t nextCookie_ = 1;
};

}  // namespace platform

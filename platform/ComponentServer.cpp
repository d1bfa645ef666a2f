/*
 * One atomic counter of live objects and locks decides whether the library may be unloaded:
 * reference counts add to it for as long as they exist, factories for their references and server
 * locks. Factories enter themselves in a mutex-guarded list when constructed, and both class
 * lookup and registry updates work from that list. Connection points keep their sinks under a
 * mutex of their own and call Invoke on a copy of the list, after the mutex is released.
 */
#include "platform/ComponentServer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <dlfcn.h>

namespace platform {

namespace {

// A function-local static, so the counter is ready even when a static object in another source
// file calls ModuleLock during start-up.
std::atomic<std::int32_t>& ModuleLocks() {
    static std::atomic<std::int32_t> locks{0};
    return locks;
}

struct FactoryList {
    std::mutex mutex;
    std::vector<ClassFactory*> factories;
};

// Built by the first factory's constructor, so it outlives every factory.
FactoryList& Factories() {
    static FactoryList list;
    return list;
}

}  // namespace

void ModuleLock() { ModuleLocks().fetch_add(1); }
void ModuleUnlock() { ModuleLocks().fetch_sub(1); }
std::int32_t ModuleLockCount() { return ModuleLocks().load(); }

// dladdr names the module that holds the address, and realpath turns that name into an absolute
// path without symbolic links. A relative name is resolved against the working directory at the
// time of the call.
std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return "";
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return "";
    return resolved;
}

ObjectRefCount::ObjectRefCount() { ModuleLock(); }
ObjectRefCount::~ObjectRefCount() { ModuleUnlock(); }
// fetch_add and fetch_sub return the value before the change, so the adjustment by 1 gives the new
// count: a first AddRef goes from 1 to 2 and answers 2, and the last Release goes from 1 to 0 and
// answers 0.
std::uint32_t ObjectRefCount::AddRef() { return count_.fetch_add(1) + 1; }
std::uint32_t ObjectRefCount::Release() { return count_.fetch_sub(1) - 1; }

ClassFactory::ClassFactory(const Guid& classId, std::string progId, Creator creator)
    : classId_(classId), progId_(std::move(progId)), creator_(creator) {
    FactoryList& list = Factories();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.factories.push_back(this);
}

ClassFactory::~ClassFactory() {
    FactoryList& list = Factories();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Taking the entry out under the mutex keeps GetClassObject from finding a factory that is
    // already destroyed.
    list.factories.erase(std::remove(list.factories.begin(), list.factories.end(), this), list.factories.end());
}

HRESULT ClassFactory::QueryInterface(const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IClassFactory::kIid) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Each reference is one module lock, so a caller that forgets a Release keeps CanUnloadNow at
// S_FALSE. The fixed results, 2 here and 1 in Release, never tell a caller that the factory is
// gone.
std::uint32_t ClassFactory::AddRef() {
    ModuleLock();
    return 2;  // static: the count carries no meaning beyond "alive"
}

std::uint32_t ClassFactory::Release() {
    ModuleUnlock();
    return 1;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An outer object asks for aggregation, which these factories refuse; *object is already null
    // by then, so each refusal here leaves no stale pointer with the caller.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (creator_ == nullptr) return E_UNEXPECTED;
    return creator_(iid, object);
}

// Shares the counter with references: one reference plus one LockServer(true) counts 2, and it
// takes both Release and LockServer(false) to get back to 0.
HRESULT ClassFactory::LockServer(bool lock) {
    if (lock) ModuleLock();
    else ModuleUnlock();
    return S_OK;
}

HRESULT ClassFactory::GetClassObject(const Guid& classId, const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    FactoryList& list = Factories();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (ClassFactory* factory : list.factories) {
        // The first match wins, so of two factories with the same class id the one constructed
        // earlier answers. QueryInterface only touches the atomic counter, so calling it with the
        // list mutex held cannot wait on that mutex again.
        if (factory->ClassId() == classId) return factory->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ClassFactory::CanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

bool ClassFactory::UpdateRegistryAll(bool registering, std::string* error) {
    std::vector<ClassFactory*> factories;
    {
        FactoryList& list = Factories();
        std::lock_guard<std::mutex> lock(list.mutex);
        // The edit runs on a copy, so the list mutex is not held while the store is open and the
        // factories do their writing.
        factories = list.factories;
    }
    bool allDone = true;
    const HRESULT hr = EditRegistry(
        [&](RegistryStore& store) {
            for (ClassFactory* factory : factories) {
                if (!factory->UpdateRegistry(store, registering)) {
                    allDone = false;
                    if (error != nullptr) *error = "the class " + GuidToText(factory->ClassId()) + " failed";
                    break;
                }
            }
            return true;  // keep what was written before a failure, as each write would stay
        },
        error);
    // The callback returns true even after a failure, so the result needs both checks. With three
    // factories of which the second fails, the first one's entries stay, the third is not run, and
    // allDone makes the answer false.
    return Succeeded(hr) && allDone;
}

ConnectionPoint::ConnectionPoint(IUnknown& owner, const Guid& eventIid, const ApartmentThread* apartment)
    : owner_(owner), eventIid_(eventIid), apartment_(apartment) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IConnectionPoint::kIid) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A reference to the point is a reference to its owner, so a client that holds only the point
// still keeps the owner alive.
std::uint32_t ConnectionPoint::AddRef() { return owner_.AddRef(); }
std::uint32_t ConnectionPoint::Release() { return owner_.Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(Guid* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = eventIid_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (apartment_ != nullptr && !apartment_->IsCurrent()) return RPC_E_WRONG_THREAD;
    // An event interface is a dispatch interface: a sink answers it, or at least IDispatch.
    void* found = nullptr;
    // The sink is asked before the mutex is taken, as its code may call back into this point.
    // Whichever of the two queries succeeds, the pointer is used as an IDispatch, and the ComPtr
    // takes over the reference it came with.
    if (Failed(sink->QueryInterface(eventIid_, &found)) &&
        Failed(sink->QueryInterface(IDispatch::kIid, &found))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    ComPtr<IDispatch> dispatch = ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(found));
    std::lock_guard<std::mutex> lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, std::move(dispatch));
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
    if (apartment_ != nullptr && !apartment_->IsCurrent()) return RPC_E_WRONG_THREAD;
    ComPtr<IDispatch> released;  // let go after the lock, a sink's Release may call back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                                     [cookie](const auto& entry) { return entry.first == cookie; });
        if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
        released = std::move(it->second);
        sinks_.erase(it);
    }
    return S_OK;
}

std::size_t ConnectionPoint::Fire(DispId dispid, const std::vector<Variant>& arguments) {
    std::vector<ComPtr<IDispatch>> sinks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The mutex is not recursive, so a sink that calls Unadvise from within Invoke would block
        // if the list stayed locked. Because of the copy, a sink removed during the round is still
        // called in it, and one added waits for the next.
        for (const auto& entry : sinks_) sinks.push_back(entry.second);
    }
    for (const ComPtr<IDispatch>& sink : sinks) sink->Invoke(dispid, InvokeKind::Method, arguments, nullptr);
    // Results of Invoke are not looked at: a sink that fails is counted too and does not stop the
    // ones after it.
    return sinks.size();
}

std::size_t ConnectionPoint::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sinks_.size();
}

void ConnectionPoint::UnadviseAll() {
    std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap empties the list under the mutex; the sinks are let go when released goes out
        // of scope, after the inner block has unlocked.
        released.swap(sinks_);
    }
}

}  // namespace platform

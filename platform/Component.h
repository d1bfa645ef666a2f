#pragma once
// The interfaces that objects of a component library and their container share across the
// boundary of a dynamically loaded library.
//
// Rules that keep that boundary sound:
// - objects are reached only through these abstract interfaces, found with QueryInterface
//   by identifier (never by a C++ cast across the boundary);
// - an object lives as long as someone holds a reference to it (AddRef / Release); it is
//   destroyed inside its own library, which counts it, so the library reports that it can
//   be unloaded (DllCanUnloadNow) only once no object and no lock of it is left;
// - nothing throws across the boundary: every call answers with a result code;
// - an interface never changes once released; a changed interface takes a new identifier.
// Texts are 8-bit Latin-1 bytes in std::string.

#include "platform/ComponentBase.h"
#include "platform/TypeLibrary.h"
#include "platform/Variant.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Marks the four entry points of a component library as exported.
#define TARVO_COMPONENT_EXPORT __attribute__((visibility("default")))

namespace platform {

class IUnknown {
public:
    static constexpr Guid kIid = {0xCF01FCC3, 0x0850, 0x4481, {0x86, 0xF2, 0x67, 0xBA, 0x99, 0xCC, 0x20, 0xE9}};
    // On success *object holds a new reference to the interface iid; else nullptr and
    // E_NOINTERFACE.
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;  // destroyed only by its last Release
};

// Late-bound calls by dispatch identifier.
class IDispatch : public IUnknown {
public:
    static constexpr Guid kIid = {0xE79D1049, 0x9CBE, 0x4C8A, {0x8D, 0x71, 0x09, 0xF3, 0xF9, 0xC7, 0xC2, 0x53}};
    // The number of type descriptions the object offers (0 or 1).
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // The description of the interface; it stays valid while the caller holds the object.
    virtual HRESULT GetTypeInfo(std::uint32_t index, const TypeDesc** type) = 0;
    // Arguments in declaration order; for a property put, the one new value.
    // result may be nullptr when the caller does not want it.
    virtual HRESULT Invoke(DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments,
                           Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

// Creates the objects of one class.
class IClassFactory : public IUnknown {
public:
    static constexpr Guid kIid = {0x8F065E56, 0x7CA9, 0x4970, {0x8F, 0xC6, 0x7F, 0x3B, 0x27, 0xE4, 0xAE, 0xA1}};
    // outer must be nullptr (no aggregation: CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    // Keeps the library loaded without an object (true), or ends such a lock (false).
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// One outgoing (event) interface of an object; containers connect their sinks here.
class IConnectionPoint : public IUnknown {
public:
    static constexpr Guid kIid = {0x9A6D013B, 0x921C, 0x4F90, {0x94, 0x67, 0x0D, 0x91, 0x08, 0x1B, 0x21, 0x09}};
    virtual HRESULT GetConnectionInterface(Guid* iid) = 0;
    // The sink must answer the event interface or IDispatch (else CONNECT_E_CANNOTCONNECT);
    // the point holds a reference to it until Unadvise. *cookie names the connection.
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that names no connection.
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    static constexpr Guid kIid = {0x9E40121F, 0xA9DF, 0x4B91, {0x84, 0x55, 0x8E, 0x79, 0x53, 0xBD, 0x16, 0xE3}};
    // CONNECT_E_NOCONNECTION when the object raises no such events.
    virtual HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Named values that a container keeps for an object.
class IPropertyBag : public IUnknown {
public:
    static constexpr Guid kIid = {0x27B1EB41, 0x8C89, 0x42EF, {0xAD, 0x21, 0x8A, 0x4B, 0xF0, 0xC1, 0x09, 0xE3}};
    // The entry converted to wanted (VarType::Empty: as stored); E_INVALIDARG when the bag
    // has no such entry, the conversion's failure when it does not convert.
    virtual HRESULT Read(const std::string& name, VarType wanted, Variant* value) = 0;
    // Adds the entry at the end, or replaces the value of an entry of that name in place.
    virtual HRESULT Write(const std::string& name, const Variant& value) = 0;

protected:
    ~IPropertyBag() = default;
};

// An object that saves its properties into a container's bag and loads them back.
class IPersistPropertyBag : public IUnknown {
public:
    static constexpr Guid kIid = {0x81877B6C, 0x15F5, 0x4423, {0x90, 0x8D, 0x91, 0x19, 0x25, 0x0C, 0x7F, 0x10}};
    virtual HRESULT GetClassID(Guid* classId) = 0;
    // A new object without stored data: every property takes its default.
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) = 0;
    // S_OK when a property changed since the last save or load, else S_FALSE.
    virtual HRESULT IsDirty() = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// Holds one reference to an interface and releases it when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of its own.
    explicit ComPtr(T* p) : p_(p) {
        if (p_ != nullptr) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a reference that the caller already holds.
    static ComPtr Attach(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For calls that hand out a new reference: releases the one held, then receives.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // The interface U of this object (a new ComPtr), or an empty one.
    template <class U>
    ComPtr<U> As(HRESULT* hr = nullptr) const {
        ComPtr<U> result;
        HRESULT code = E_POINTER;
        if (p_ != nullptr) code = p_->QueryInterface(U::kIid, result.PutVoid());
        if (hr != nullptr) *hr = code;
        return result;
    }

private:
    T* p_ = nullptr;
};

// The entry points of a component library, looked up by name after loading it.
using DllGetClassObjectFunction = HRESULT (*)(const Guid* classId, const Guid* iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();

}  // namespace platform

// A component library defines these four with C linkage. DllGetClassObject hands out the
// class factory of classId; DllCanUnloadNow answers S_OK when no object or lock of the library
// is left (else S_FALSE); DllRegisterServer and DllUnregisterServer write and remove the
// library's registry entries (S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS).
extern "C" {
TARVO_COMPONENT_EXPORT platform::HRESULT DllGetClassObject(const platform::Guid* classId, const platform::Guid* iid,
                                                          void** object);
TARVO_COMPONENT_EXPORT platform::HRESULT DllCanUnloadNow();
TARVO_COMPONENT_EXPORT platform::HRESULT DllRegisterServer();
TARVO_COMPONENT_EXPORT platform::HRESULT DllUnregisterServer();
}

// The test component library (see SampleComponent.h).

#include "tests/component_layer/SampleComponent.h"

#include "platform/Component.h"
#include "platform/ComponentRegistration.h"
#include "platform/ComponentServer.h"
#include "platform/PropertyBag.h"

#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// Built on first use and kept for as long as the library is loaded. GetTypeInfo hands out pointers
// to descriptions found here, so the object must not be a temporary or be rebuilt.
const TypeLibraryDesc& Library() {
    static const TypeLibraryDesc library = [] {
        TypeLibraryDesc lib;
        lib.name = "SampleLib";
        lib.guid = sample::kLibraryId;
        lib.majorVersion = 1;
        lib.minorVersion = 0;
        lib.locale = 0x409;
        lib.flags = LibraryFlags::Control;
        lib.helpText = "Sample Control module";
        lib.helpFile = "Sample.hlp";

        TypeDesc dispatch;
        dispatch.name = "_DSample";
        dispatch.guid = sample::kDispatchId;
        dispatch.flags = TypeFlags::Hidden | TypeFlags::Dispatchable;
        dispatch.helpText = "Dispatch interface for Sample Control";
        // Invoke reads its arguments with the accessors that match these types, such as Int16Value
        // for Count and Int32Value for Total. A type or parameter changed here needs the same
        // change in Invoke's switch.
        dispatch.members = {
            {sample::kName, "Name", MemberKind::Property, VarType::Text, {}},
            {sample::kCount, "Count", MemberKind::Property, VarType::Int16, {}},
            {sample::kTotal, "Total", MemberKind::Property, VarType::Int32, {}},
            {sample::kEnabled, "Enabled", MemberKind::Property, VarType::Bool, {}},
            {sample::kAdd, "Add", MemberKind::Method, VarType::Int32, {{"a", VarType::Int16}, {"b", VarType::Int32}}},
            {sample::kPing, "Ping", MemberKind::Method, VarType::Int16, {{"message", VarType::Text}}},
        };

        TypeDesc events;
        events.name = "_DSampleEvents";
        events.guid = sample::kEventsId;
        events.flags = TypeFlags::Dispatchable;
        events.helpText = "Event interface for Sample Control";
        events.members = {{sample::kPinged, "Pinged", MemberKind::Method, VarType::Empty, {{"message", VarType::Text}}}};

        TypeDesc control;
        control.name = "Sample";
        control.kind = TypeKind::Class;
        control.guid = sample::kClassId;
        control.flags = TypeFlags::CanCreate | TypeFlags::Control;
        control.helpText = "Sample Control";
        // The class refers to its two interfaces by identifier, so these must equal the guid
        // fields of the descriptions above.
        control.defaultInterface = sample::kDispatchId;
        control.defaultSource = sample::kEventsId;

        lib.types = {dispatch, events, control};
        return lib;
    }();
    return library;
}

// Finds the path from the address of a function inside this library, so the registry receives the
// place it was really loaded from, with no configured path.
std::string ThisLibrary() { return ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)); }

// Three interfaces share one object and one reference count. Invoke changes the properties and
// marks them dirty, DoPropExchange moves them to and from a bag, and events_ carries the Pinged
// event to connected sinks. The object must live on the heap, because Release deletes it.
class SampleControl final : public IDispatch, public IConnectionPointContainer, public IPersistPropertyBag {
public:
    // The reset runs in the body, when the members it fills already exist. A new control therefore
    // starts with the defaults from DoPropExchange, not with the zeros of the field initializers.
    SampleControl() : events_(static_cast<IDispatch&>(*this), sample::kEventsId) { OnResetState(); }

    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown is answered through the IDispatch base, so a client gets the same pointer each
        // time and can compare identities. The casts are needed because the bases lie at different
        // addresses in the object, and a void pointer cannot be adjusted afterwards.
        if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == sample::kDispatchId) {
            *object = static_cast<IDispatch*>(this);
        } else if (iid == IConnectionPointContainer::kIid) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else if (iid == IPersistPropertyBag::kIid) {
            *object = static_cast<IPersistPropertyBag*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return refs_.AddRef(); }
    std::uint32_t Release() override {
        // The count is copied first, since refs_ no longer exists once the object has been
        // deleted.
        const std::uint32_t left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    // Index 0 is the one description available. Other indexes set the output to null and give
    // E_INVALIDARG.
    HRESULT GetTypeInfo(std::uint32_t index, const TypeDesc** type) override {
        if (type == nullptr) return E_POINTER;
        *type = index == 0 ? FindType(Library(), sample::kDispatchId) : nullptr;
        return *type != nullptr ? S_OK : E_INVALIDARG;
    }

    HRESULT Invoke(DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments, Variant* result) override {
        const MemberDesc* member = nullptr;
        std::vector<Variant> args;
        // Checks the call against the type description and fills args, on which the unguarded
        // args[0] and args[1] below rely. On failure it returns before a property or the result
        // has been touched.
        const HRESULT hr = PrepareInvoke(*FindType(Library(), sample::kDispatchId), dispid, kind, arguments, &member, &args);
        if (Failed(hr)) return hr;
        Variant answer;
        const bool put = kind == InvokeKind::PropertyPut;
        switch (dispid) {
        case sample::kName:
            if (put) name_ = args[0].TextValue();
            answer = Variant::Text(name_);
            break;
        case sample::kCount:
            if (put) count_ = args[0].Int16Value();
            answer = Variant::Int16(count_);
            break;
        case sample::kTotal:
            if (put) total_ = args[0].Int32Value();
            answer = Variant::Int32(total_);
            break;
        case sample::kEnabled:
            if (put) enabled_ = args[0].BoolValue();
            answer = Variant::Bool(enabled_);
            break;
        case sample::kAdd:
            // The 16-bit operand is widened before the addition, so 7 + 100000 gives 100007 and is
            // not cut to 16 bits.
            answer = Variant::Int32(args[0].Int16Value() + args[1].Int32Value());
            break;
        case sample::kPing:
            answer = Variant::Int16(static_cast<std::int16_t>(events_.Fire(sample::kPinged, {args[0]})));
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        // The property cases fill answer for reads and writes alike. A write returns nothing, so
        // the value is replaced by an empty Variant here.
        if (put) {
            dirty_ = true;  // a changed property marks the control modified, nothing else
            answer = Variant();
        }
        // A caller may pass null when it does not want the result.
        if (result != nullptr) *result = answer;
        return S_OK;
    }

    // The connection point is a member of the control, not an object created for the call. The
    // reference added here belongs to the caller, who must release it.
    HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) override {
        if (point == nullptr) return E_POINTER;
        if (iid != sample::kEventsId) {
            *point = nullptr;
            return CONNECT_E_NOCONNECTION;
        }
        *point = &events_;
        events_.AddRef();
        return S_OK;
    }

    HRESULT GetClassID(Guid* classId) override {
        if (classId == nullptr) return E_POINTER;
        *classId = sample::kClassId;
        return S_OK;
    }
    HRESULT InitNew() override {
        OnResetState();
        return S_OK;
    }
    HRESULT Load(IPropertyBag* bag) override {
        if (bag == nullptr) return E_POINTER;
        PropExchange exchange = PropExchange::Loading(bag);
        DoPropExchange(exchange);
        // The properties now match the bag, so there is nothing to save, whatever was changed
        // before.
        dirty_ = false;
        return S_OK;
    }
    // With clearDirty false the control stays marked as modified, which suits writing a copy. The
    // unnamed last parameter is ignored.
    HRESULT Save(IPropertyBag* bag, bool clearDirty, bool) override {
        if (bag == nullptr) return E_POINTER;
        PropExchange exchange = PropExchange::Saving(bag);
        DoPropExchange(exchange);
        if (clearDirty) dirty_ = false;
        return S_OK;
    }
    // S_FALSE is a success code too, so callers must compare with S_OK and not merely test for
    // failure.
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

private:
    // Private, so outside code cannot delete the control or place it on the stack. Sinks are
    // disconnected while the members are still alive.
    ~SampleControl() { events_.UnadviseAll(); }

    void OnResetState() {
        PropExchange exchange = PropExchange::Resetting();
        DoPropExchange(exchange);
    }

    // One list serves resetting, loading and saving; the exchange object decides the direction. A
    // new persistent property needs just one line here, with its default. The names are the keys
    // in the bag, so renaming one cuts it off from values already saved.
    void DoPropExchange(PropExchange& exchange) {
        exchange.ExchangeVersion(&versionLoaded_, 0x00010000, true);
        exchange.ExchangeText("Name", &name_, "sample");
        exchange.ExchangeShort("Count", &count_, 7);
        exchange.ExchangeLong("Total", &total_, 100000);
        exchange.ExchangeBool("Enabled", &enabled_, true);
    }

    ObjectRefCount refs_;
    ConnectionPoint events_;
    std::uint32_t versionLoaded_ = 0;
    std::string name_;
    std::int16_t count_ = 0;
    std::int32_t total_ = 0;
    bool enabled_ = false;
    // Set by a property write in Invoke, cleared by Load and by a Save that asks for it. It is not
    // part of the exchange.
    bool dirty_ = false;
};

// The page: an object with nothing but its identity.
class SamplePage final : public IUnknown {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid != IUnknown::kIid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return refs_.AddRef(); }
    std::uint32_t Release() override {
        const std::uint32_t left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

private:
    virtual ~SamplePage() = default;
    ObjectRefCount refs_;
};

// The new object starts with a reference held by this function, and QueryInterface adds the
// caller's. Release then drops the first one: on success the caller's remains, and for an
// unsupported interface the count reaches zero and the object is deleted, with null left in the
// output.
template <class T>
HRESULT CreateObject(const Guid& iid, void** object) {
    T* created = new T();
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

class ControlFactory : public ClassFactory {
public:
    ControlFactory() : ClassFactory(sample::kClassId, sample::kProgId, &CreateObject<SampleControl>) {}
    bool UpdateRegistry(RegistryStore& store, bool registering) override {
        if (!registering) return UnregisterClass(store, ClassId(), ProgId());
        // Checked after the unregistering branch, so the variable makes registration fail but does
        // not hinder removal.
        if (std::getenv(sample::kFailClassRegistration) != nullptr) return false;
        ControlClassInfo info;
        info.classId = ClassId();
        info.progId = ProgId();
        info.userTypeName = sample::kUserTypeName;
        info.libraryPath = ThisLibrary();
        info.toolboxBitmap = 1;
        info.threadingModel = "Apartment";
        info.miscStatus = sample::kMiscStatus;
        info.typeLibraryId = sample::kLibraryId;
        return RegisterControlClass(store, info);
    }
};

class PageFactory : public ClassFactory {
public:
    PageFactory() : ClassFactory(sample::kPageId, sample::kPageProgId, &CreateObject<SamplePage>) {}
    bool UpdateRegistry(RegistryStore& store, bool registering) override {
        // The program identifier is passed as empty because registration writes none for the page,
        // while ControlFactory passes its own.
        if (!registering) return UnregisterClass(store, ClassId(), "");
        return RegisterPropertyPageClass(store, ClassId(), sample::kPageName, ThisLibrary());
    }
};

// Nothing below names these two objects. Constructing them as the library loads is what makes the
// classes known to the static ClassFactory functions, so they must not be removed as unused.
ControlFactory controlFactory;
PageFactory pageFactory;

}  // namespace

extern "C" {

HRESULT DllGetClassObject(const Guid* classId, const Guid* iid, void** object) {
    // Both identifiers are dereferenced in the next call, so null has to be turned away first.
    if (classId == nullptr || iid == nullptr) return E_POINTER;
    return ClassFactory::GetClassObject(*classId, *iid, object);
}

HRESULT DllCanUnloadNow() { return ClassFactory::CanUnloadNow(); }

HRESULT DllRegisterServer() { return RegisterServer(Library(), ThisLibrary()); }

// Needs no library path, since the entries are found by identifier.
HRESULT DllUnregisterServer() { return UnregisterServer(Library()); }

}

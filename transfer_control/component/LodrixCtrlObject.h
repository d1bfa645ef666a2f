#pragma once
// The transfer control as a component object: the engine's CLodrixCtrl with the dispatch
// interface _DLodrix, the event interface _DLodrixEvents (through a connection point that
// a container connects), and its four persisted properties. A container creates it through
// the control's class factory and calls it by dispatch identifier on the thread that
// created it.
//
// The control is apartment-threaded and its methods block their caller, so a call from any
// other thread is refused with RPC_E_WRONG_THREAD and touches nothing: Invoke (every property
// and method), Advise and Unadvise of the event connection point, and the persistence calls
// InitNew, Load, Save and IsDirty. Reference counting, QueryInterface, FindConnectionPoint and
// the calls that only describe the class (GetTypeInfoCount, GetTypeInfo, GetClassID, the
// point's GetConnectionInterface) answer on any thread.
//
// The control is destroyed on the thread that created it, whose event loop runs its keep-alive
// timer: a last release there destroys it at once; one on any other thread hands the
// destruction over to that thread's event loop and returns (see LodrixHomeThread.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/ComponentServer.h"
#include "platform/PropertyBag.h"
#include "transfer_control/component/LodrixHomeThread.h"
#include "transfer_control/engine/LodrixCtrl.h"

class QPainter;
class QRect;

class CLodrixCtrlObject final : public CLodrixCtrl,
                                public platform::IDispatch,
                                public platform::IConnectionPointContainer,
                                public platform::IPersistPropertyBag {
public:
    static constexpr const char* kDefaultIP = "192.168.0.100";
    static constexpr std::int16_t kDefaultPort = 7000;
    static constexpr std::int32_t kDefaultTransactionTimeout = 10000;
    static constexpr std::uint32_t kPropertyVersion = 0x00010000;  // 1.0

    // A new control with every property at its default.
    CLodrixCtrlObject();

    // For the class factory: a new control, handing out its interface iid.
    static platform::HRESULT Create(const platform::Guid& iid, void** object);

    // IUnknown
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IDispatch: _DLodrix
    platform::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    platform::HRESULT GetTypeInfo(std::uint32_t index, const platform::TypeDesc** type) override;
    platform::HRESULT Invoke(platform::DispId dispid, platform::InvokeKind kind,
                             const std::vector<platform::Variant>& arguments, platform::Variant* result) override;

    // IConnectionPointContainer: _DLodrixEvents
    platform::HRESULT FindConnectionPoint(const platform::Guid& iid, platform::IConnectionPoint** point) override;

    // IPersistPropertyBag
    platform::HRESULT GetClassID(platform::Guid* classId) override;
    platform::HRESULT InitNew() override;
    platform::HRESULT Load(platform::IPropertyBag* bag) override;
    platform::HRESULT Save(platform::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;
    platform::HRESULT IsDirty() override;

    // The exchange of the persisted properties: version 1.0, then "IP", "Password", "Port"
    // and "TransactionTimeout" with their defaults; the same for load, save and reset.
    void DoPropExchange(platform::PropExchange& exchange);
    // Every property back to its default.
    void OnResetState();
    // A property was set: the control is marked modified, nothing else; the connection
    // takes the new value at the next Connect (or the next wait, for the time-out).
    void OnPropertyChanged();
    bool IsModified() const { return m_bModified; }

    // The design-time picture: the bounds filled white, then an ellipse inscribed in them
    // with the painter's current pen and brush.
    void OnDraw(QPainter& painter, const QRect& bounds);

    std::uint32_t GetMiscStatus() const;
    // The property pages: the one page's class identifier.
    std::vector<platform::Guid> GetPropPageIDs() const;
    // The user type name (string 1).
    std::string GetUserTypeName() const;

private:
    ~CLodrixCtrlObject() override;
    // Deletes the control; the library stays loaded until the base class has disconnected.
    void Destroy();

    platform::ObjectRefCount m_refs;
    platform::ApartmentThread m_apartment;  // before m_events, which checks against it
    CHomeThread m_home;
    platform::ConnectionPoint m_events;
    std::uint32_t m_versionLoaded = kPropertyVersion;
    bool m_bModified = false;
};

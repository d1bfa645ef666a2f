#include "transfer_control/component/LodrixCtrlObject.h"

#include <QColor>
#include <QPainter>
#include <QRect>

#include "platform/TypeLibrary.h"
#include "transfer_control/component/LodrixIds.h"
#include "transfer_control/component/LodrixPassword.h"
#include "transfer_control/component/LodrixResources.h"
#include "transfer_control/component/LodrixTypeLibrary.h"

using namespace platform;

CLodrixCtrlObject::CLodrixCtrlObject()
    : m_home([this] { DestroyTimerWindow(); }), m_events(static_cast<IDispatch&>(*this), lodrix::kEventsId, &m_apartment)
{
    OnResetState();
    m_bModified = false;
    SetDisconnectedHandler([this] { m_events.Fire(lodrix::eventid::Disconnected); });
    // The timer goes with what serves this thread's events as the timer starts, which may be
    // a later application than the one the control was created under.
    SetTimerStartingHandler([this] { m_home.NoteWhatServesIt(); });
}

CLodrixCtrlObject::~CLodrixCtrlObject()
{
    SetTimerStartingHandler(nullptr);
    SetDisconnectedHandler(nullptr);
    m_events.UnadviseAll();
    // The base disconnects.
}

HRESULT CLodrixCtrlObject::Create(const Guid& iid, void** object)
{
    CLodrixCtrlObject* created = new CLodrixCtrlObject();
    const HRESULT hr = created->QueryInterface(iid, object);
    // Gives up the creator's own reference. After a successful query the caller holds the only
    // one; after a failed query this call deletes the object, and `object` has been set to null.
    created->Release();
    return hr;
}

HRESULT CLodrixCtrlObject::QueryInterface(const Guid& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // IUnknown is answered through the IDispatch base. Several bases carry an IUnknown, and
    // callers compare that pointer for identity, so it has to be the same one each time.
    if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == lodrix::kDispatchId) {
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

std::uint32_t CLodrixCtrlObject::AddRef()
{
    return m_refs.AddRef();
}

std::uint32_t CLodrixCtrlObject::Release()
{
    const std::uint32_t left = m_refs.Release();
    // The timer and the connection are the creating thread's: elsewhere the destruction is
    // handed over to it, unless it can no longer run it.
    if (left == 0 && (m_apartment.IsCurrent() || !m_home.HandOver([this] { Destroy(); })))
        Destroy();
    return left;
}

void CLodrixCtrlObject::Destroy()
{
    ModuleLock();
    delete this;
    ModuleUnlock();
}

HRESULT CLodrixCtrlObject::GetTypeInfoCount(std::uint32_t* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CLodrixCtrlObject::GetTypeInfo(std::uint32_t index, const TypeDesc** type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = index == 0 ? &lodrix::DispatchType() : nullptr;
    return *type != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CLodrixCtrlObject::Invoke(DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments,
                                  Variant* result)
{
    if (!m_apartment.IsCurrent())
        return RPC_E_WRONG_THREAD;
    const MemberDesc* member = nullptr;
    std::vector<Variant> args;
    // The cases below index `args` without checking its size, so they depend on this call having
    // succeeded.
    const HRESULT hr = PrepareInvoke(lodrix::DispatchType(), dispid, kind, arguments, &member, &args);
    if (Failed(hr))
        return hr;

    const bool put = kind == InvokeKind::PropertyPut;
    Variant answer;
    switch (dispid) {
    case lodrix::dispid::IP:
        // A get skips the assignment and returns the stored value. The other property cases work
        // the same way.
        if (put)
            m_IP = args[0].TextValue();
        answer = Variant::Text(m_IP);
        break;
    case lodrix::dispid::Port:
        if (put)
            m_port = args[0].Int16Value();
        answer = Variant::Int16(m_port);
        break;
    case lodrix::dispid::TransactionTimeout:
        if (put)
            m_transactionTimeout = args[0].Int32Value();
        answer = Variant::Int32(m_transactionTimeout);
        break;
    case lodrix::dispid::Password:
        if (put)
            m_password = args[0].TextValue();
        answer = Variant::Text(m_password);
        break;
    case lodrix::dispid::Connect:
        answer = Variant::Int16(Connect());
        break;
    case lodrix::dispid::Disconnect:
        answer = Variant::Int16(Disconnect());
        break;
    case lodrix::dispid::Reboot:
        answer = Variant::Int16(Reboot());
        break;
    case lodrix::dispid::DeleteFile:
        answer = Variant::Int16(DeleteFile(args[0].TextValue()));
        break;
    case lodrix::dispid::DownloadFile:
        answer = Variant::Int16(DownloadFile(args[0].TextValue(), args[1].TextValue()));
        break;
    case lodrix::dispid::UploadFile:
        answer = Variant::Int16(UploadFile(args[0].TextValue()));
        break;
    case lodrix::dispid::SetTime:
        answer = Variant::Int16(SetTime(args[0].Int16Value(), args[1].Int16Value(), args[2].Int16Value()));
        break;
    case lodrix::dispid::SetDate:
        answer = Variant::Int16(SetDate(args[0].Int16Value(), args[1].Int16Value(), args[2].Int16Value()));
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // Reached only for a known identifier, so a refused call does not mark the control modified. A
    // put counts as a change even when the value is the same, and it answers with an empty value.
    if (put) {
        OnPropertyChanged();
        answer = Variant();
    }
    // A caller may pass null when it wants no result; the method has still run. On the failing
    // paths above, `result` is left untouched.
    if (result != nullptr)
        *result = answer;
    return S_OK;
}

HRESULT CLodrixCtrlObject::FindConnectionPoint(const Guid& iid, IConnectionPoint** point)
{
    if (point == nullptr)
        return E_POINTER;
    if (iid != lodrix::kEventsId) {
        *point = nullptr;
        return CONNECT_E_NOCONNECTION;
    }
    *point = &m_events;
    // The reference belongs to the caller, who must release the point.
    m_events.AddRef();
    return S_OK;
}

HRESULT CLodrixCtrlObject::GetClassID(Guid* classId)
{
    if (classId == nullptr)
        return E_POINTER;
    *classId = lodrix::kClassId;
    return S_OK;
}

HRESULT CLodrixCtrlObject::InitNew()
{
    if (!m_apartment.IsCurrent())
        return RPC_E_WRONG_THREAD;
    OnResetState();
    m_bModified = false;
    return S_OK;
}

HRESULT CLodrixCtrlObject::Load(IPropertyBag* bag)
{
    if (!m_apartment.IsCurrent())
        return RPC_E_WRONG_THREAD;
    if (bag == nullptr)
        return E_POINTER;
    PropExchange exchange = PropExchange::Loading(bag);
    DoPropExchange(exchange);
    m_bModified = false;
    return S_OK;
}

HRESULT CLodrixCtrlObject::Save(IPropertyBag* bag, bool clearDirty, bool /*saveAllProperties*/)
{
    if (!m_apartment.IsCurrent())
        return RPC_E_WRONG_THREAD;
    if (bag == nullptr)
        return E_POINTER;
    PropExchange exchange = PropExchange::Saving(bag);
    DoPropExchange(exchange);
    // Without clearDirty, as when a copy is written, the control still counts as modified
    // afterwards.
    if (clearDirty)
        m_bModified = false;
    return S_OK;
}

HRESULT CLodrixCtrlObject::IsDirty()
{
    if (!m_apartment.IsCurrent())
        return RPC_E_WRONG_THREAD;
    // S_FALSE is a success code too, so a caller must compare with S_OK instead of testing for
    // failure.
    return m_bModified ? S_OK : S_FALSE;
}

void CLodrixCtrlObject::DoPropExchange(PropExchange& exchange)
{
    // Data of another version is taken and saved again as version 1.0.
    exchange.ExchangeVersion(&m_versionLoaded, kPropertyVersion, true);
    exchange.ExchangeText("IP", &m_IP, kDefaultIP);
    // The installation's password is read only when a default may be needed.
    exchange.ExchangeText("Password", &m_password, exchange.IsLoading() ? lodrix::DefaultPassword() : std::string());
    exchange.ExchangeShort("Port", &m_port, kDefaultPort);
    exchange.ExchangeLong("TransactionTimeout", &m_transactionTimeout, kDefaultTransactionTimeout);
}

void CLodrixCtrlObject::OnResetState()
{
    // Leaves the modified flag alone; the constructor and InitNew clear it themselves after
    // calling this.
    PropExchange exchange = PropExchange::Resetting();
    DoPropExchange(exchange);
}

void CLodrixCtrlObject::OnPropertyChanged()
{
    m_bModified = true;
}

void CLodrixCtrlObject::OnDraw(QPainter& painter, const QRect& bounds)
{
    painter.fillRect(bounds, QColor(Qt::white));
    painter.drawEllipse(bounds);
}

std::uint32_t CLodrixCtrlObject::GetMiscStatus() const
{
    return lodrix::kMiscStatus;
}

std::vector<Guid> CLodrixCtrlObject::GetPropPageIDs() const
{
    return {lodrix::kPageId};
}

std::string CLodrixCtrlObject::GetUserTypeName() const
{
    return lodrix::LoadResourceString(lodrix::kIdsControlName);
}

#pragma once
// The control's property page: an empty page (dialog 200, caption "General") that offers
// no property of its own.

#include <string>

#include "platform/Component.h"
#include "platform/ComponentServer.h"

class CLodrixPropPage final : public platform::IUnknown {
public:
    CLodrixPropPage() = default;

    // For the class factory.
    static platform::HRESULT Create(const platform::Guid& iid, void** object);

    platform::HRESULT QueryInterface(const platform::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    platform::Guid GetClassID() const;
    std::string Caption() const;
    int DialogId() const;
    // The page shows no property: only the final step of the exchange, which has nothing to do.
    void DoDataExchange() {}

private:
    virtual ~CLodrixPropPage() = default;
    platform::ObjectRefCount m_refs;
};

/*
 * Serves the property page as a reference-counted object that answers for IUnknown alone and takes
 * its identifier, caption and dialog number from the library's constants and string table.
 */
#include "transfer_control/component/LodrixPropPage.h"

#include "transfer_control/component/LodrixIds.h"
#include "transfer_control/component/LodrixResources.h"

using namespace platform;

HRESULT CLodrixPropPage::Create(const Guid& iid, void** object)
{
    CLodrixPropPage* created = new CLodrixPropPage();
    const HRESULT hr = created->QueryInterface(iid, object);
    // Gives up Create's own reference: a granted request leaves the caller's, and a refused one
    // deletes the page here.
    created->Release();
    return hr;
}

HRESULT CLodrixPropPage::QueryInterface(const Guid& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid != IUnknown::kIid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

std::uint32_t CLodrixPropPage::AddRef()
{
    return m_refs.AddRef();
}

std::uint32_t CLodrixPropPage::Release()
{
    // Kept in a local because m_refs is gone after the delete.
    const std::uint32_t left = m_refs.Release();
    if (left == 0)
        delete this;
    return left;
}

Guid CLodrixPropPage::GetClassID() const
{
    return lodrix::kPageId;
}

std::string CLodrixPropPage::Caption() const
{
    return lodrix::LoadResourceString(lodrix::kIdsPageCaption);
}

int CLodrixPropPage::DialogId() const
{
    return lodrix::kPageDialogId;
}

// The Lodrix library's module: its two class factories, constructed when the library is
// loaded, and its four entry points.

#include <string>

#include "platform/Component.h"
#include "platform/ComponentRegistration.h"
#include "platform/ComponentServer.h"
#include "platform/ThreadHandle.h"
#include "transfer_control/component/LodrixCtrlObject.h"
#include "transfer_control/component/LodrixIds.h"
#include "transfer_control/component/LodrixPropPage.h"
#include "transfer_control/component/LodrixResources.h"
#include "transfer_control/component/LodrixTypeLibrary.h"

using namespace platform;

namespace {

std::string ThisLibrary()
{
    return ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
}

class CLodrixCtrlFactory : public ClassFactory {
public:
    CLodrixCtrlFactory() : ClassFactory(lodrix::kClassId, lodrix::kProgId, &CLodrixCtrlObject::Create) {}

    bool UpdateRegistry(RegistryStore& store, bool registering) override
    {
        if (!registering)
            return UnregisterClass(store, ClassId(), ProgId());
        ControlClassInfo info;
        info.classId = ClassId();
        info.progId = ProgId();
        info.userTypeName = lodrix::LoadResourceString(lodrix::kIdsControlName);
        info.libraryPath = ThisLibrary();
        info.toolboxBitmap = lodrix::kToolboxBitmap;
        info.threadingModel = "Apartment";
        info.miscStatus = lodrix::kMiscStatus;
        info.typeLibraryId = lodrix::kLibraryId;
        info.majorVersion = lodrix::kMajorVersion;
        info.minorVersion = lodrix::kMinorVersion;
        return RegisterControlClass(store, info);
    }
};

class CLodrixPropPageFactory : public ClassFactory {
public:
    CLodrixPropPageFactory() : ClassFactory(lodrix::kPageId, lodrix::kPageProgId, &CLodrixPropPage::Create) {}

    // The page's ProgID is carried here but never written.
    bool UpdateRegistry(RegistryStore& store, bool registering) override
    {
        if (!registering)
            return UnregisterClass(store, ClassId(), "");
        return RegisterPropertyPageClass(store, ClassId(), lodrix::LoadResourceString(lodrix::kIdsPageName),
                                         ThisLibrary());
    }
};

CLodrixCtrlFactory g_controlFactory;
CLodrixPropPageFactory g_pageFactory;

}  // namespace

extern "C" {

HRESULT DllGetClassObject(const Guid* classId, const Guid* iid, void** object)
{
    if (classId == nullptr || iid == nullptr)
        return E_POINTER;
    return ClassFactory::GetClassObject(*classId, *iid, object);
}

// A worker thread runs the library's code until it has ended, also one that a control
// let go because it did not end in time after a stop.
HRESULT DllCanUnloadNow()
{
    if (ThreadHandle::RunningThreads() > 0)
        return S_FALSE;
    return ClassFactory::CanUnloadNow();
}

HRESULT DllRegisterServer()
{
    return RegisterServer(lodrix::TypeLibrary(), ThisLibrary());
}

HRESULT DllUnregisterServer()
{
    return UnregisterServer(lodrix::TypeLibrary());
}

}

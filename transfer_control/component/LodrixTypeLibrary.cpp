/*
 * Builds the description of the library in memory: the dispatch interface, the event interface and
 * the control class that ties them together. It is built on the first call to TypeLibrary, and
 * DispatchType looks up its entry in that same object. The module hands it to registration and
 * unregistration, and its identifiers come from the shared constants, so it cannot drift from the
 * ones used there.
 */
#include "transfer_control/component/LodrixTypeLibrary.h"

#include "transfer_control/component/LodrixIds.h"

using namespace platform;

namespace lodrix {

const TypeLibraryDesc& TypeLibrary()
{
    // Static, so initialisation runs once even when several threads call, and the returned
    // reference stays valid until the library's statics are destroyed.
    static const TypeLibraryDesc library = [] {
        TypeLibraryDesc lib;
        lib.name = "LodrixLib";
        lib.guid = kLibraryId;
        lib.majorVersion = kMajorVersion;
        lib.minorVersion = kMinorVersion;
        lib.locale = kLocale;
        lib.flags = LibraryFlags::Control;
        lib.helpText = "Tarvo File Transfer Control module";
        lib.helpFile = "Lodrix.hlp";

        TypeDesc dispatch;
        dispatch.name = "_DLodrix";
        dispatch.guid = kDispatchId;
        dispatch.flags = TypeFlags::Hidden | TypeFlags::Dispatchable;
        dispatch.helpText = "Dispatch interface for Tarvo File Transfer Control";
        // Each row gives identifier, name, kind, type and parameters; for a method the type is its
        // result, so SetTime returns an Int16 and takes three.
        dispatch.members = {
            {dispid::IP, "IP", MemberKind::Property, VarType::Text, {}},
            {dispid::Port, "Port", MemberKind::Property, VarType::Int16, {}},
            {dispid::TransactionTimeout, "TransactionTimeout", MemberKind::Property, VarType::Int32, {}},
            {dispid::Password, "Password", MemberKind::Property, VarType::Text, {}},
            {dispid::Connect, "Connect", MemberKind::Method, VarType::Int16, {}},
            {dispid::Disconnect, "Disconnect", MemberKind::Method, VarType::Int16, {}},
            {dispid::Reboot, "Reboot", MemberKind::Method, VarType::Int16, {}},
            {dispid::DeleteFile, "DeleteFile", MemberKind::Method, VarType::Int16, {{"szFileName", VarType::Text}}},
            {dispid::DownloadFile, "DownloadFile", MemberKind::Method, VarType::Int16,
             {{"szFileName", VarType::Text}, {"szDstDir", VarType::Text}}},
            {dispid::UploadFile, "UploadFile", MemberKind::Method, VarType::Int16, {{"szFileName", VarType::Text}}},
            {dispid::SetTime, "SetTime", MemberKind::Method, VarType::Int16,
             {{"hour", VarType::Int16}, {"min", VarType::Int16}, {"sec", VarType::Int16}}},
            {dispid::SetDate, "SetDate", MemberKind::Method, VarType::Int16,
             {{"year", VarType::Int16}, {"mon", VarType::Int16}, {"day", VarType::Int16}}},
        };

        TypeDesc events;
        events.name = "_DLodrixEvents";
        events.guid = kEventsId;
        events.flags = TypeFlags::Dispatchable;
        events.helpText = "Event interface for Tarvo File Transfer Control";
        events.members = {{eventid::Disconnected, "Disconnected", MemberKind::Method, VarType::Empty, {}}};

        TypeDesc control;
        control.name = "Lodrix";
        control.kind = TypeKind::Class;
        control.guid = kClassId;
        control.flags = TypeFlags::CanCreate | TypeFlags::Control;
        control.helpText = "Tarvo File Transfer Control";
        // The class refers to its interfaces by identifier, so these two must match the guids set
        // on dispatch and events above.
        control.defaultInterface = kDispatchId;
        control.defaultSource = kEventsId;

        lib.types = {dispatch, events, control};
        return lib;
    }();
    return library;
}

const TypeDesc& DispatchType()
{
    // The lookup result is dereferenced directly, so the library must keep an entry under
    // kDispatchId.
    return *FindType(TypeLibrary(), kDispatchId);
}

}  // namespace lodrix

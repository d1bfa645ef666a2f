#pragma once
// Descriptions of a component library's types: the library itself (name, identifier,
// version), its dispatch interfaces with their members (dispatch identifiers, kinds and
// types) and its classes. A library registers its description (ComponentRegistration.h) and
// can drive its late-bound calls from it (PrepareInvoke).

#include "platform/ComponentBase.h"
#include "platform/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Flags of a type description (the automation's own values).
namespace TypeFlags {
constexpr std::uint32_t CanCreate = 0x2;
constexpr std::uint32_t Hidden = 0x10;
constexpr std::uint32_t Control = 0x20;
constexpr std::uint32_t Dispatchable = 0x1000;
}  // namespace TypeFlags

// Flags of a library description.
namespace LibraryFlags {
constexpr std::uint32_t Restricted = 0x1;
constexpr std::uint32_t Control = 0x2;
constexpr std::uint32_t Hidden = 0x4;
}  // namespace LibraryFlags

struct ParamDesc {
    std::string name;
    VarType type = VarType::Empty;
};

enum class MemberKind { Property, Method };

struct MemberDesc {
    DispId dispid = 0;
    std::string name;
    MemberKind kind = MemberKind::Method;
    VarType type = VarType::Empty;  // a property's type, a method's result (Empty: none)
    std::vector<ParamDesc> params;  // a method's parameters, in order
};

enum class TypeKind { DispatchInterface, Class };

struct TypeDesc {
    std::string name;
    TypeKind kind = TypeKind::DispatchInterface;
    Guid guid;
    std::uint32_t flags = 0;
    std::string helpText;
    std::vector<MemberDesc> members;  // dispatch interfaces
    Guid defaultInterface;            // classes: the interface a container calls
    Guid defaultSource;               // classes: the interface whose events it raises
};

struct TypeLibraryDesc {
    std::string name;
    Guid guid;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    std::uint32_t locale = 0;
    std::uint32_t flags = 0;
    std::string helpText;
    std::string helpFile;
    std::vector<TypeDesc> types;  // in the library's order
};

const TypeDesc* FindType(const TypeLibraryDesc& library, const Guid& guid);
const TypeDesc* FindType(const TypeLibraryDesc& library, const std::string& name);
const MemberDesc* FindMember(const TypeDesc& type, DispId dispid);

// Checks a late-bound call against an interface's description and converts its arguments
// to the declared types (Variant::ChangeType):
// - an unknown dispatch identifier, a method called as a property or a property called as
//   a method: DISP_E_MEMBERNOTFOUND;
// - a property get with arguments, a put without exactly one, a method with another number
//   of arguments than its parameters: DISP_E_BADPARAMCOUNT;
// - an argument that does not convert: the conversion's DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
// On success *member is the member and *converted holds the arguments in their declared
// types (for a put, the one new value).
HRESULT PrepareInvoke(const TypeDesc& type, DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments,
                      const MemberDesc** member, std::vector<Variant>* converted);

}  // namespace platform

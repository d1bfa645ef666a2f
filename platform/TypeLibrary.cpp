/*
 * Looks up types and members in a library description by linear search and checks a late-bound
 * call against the member found. PrepareInvoke finds the member, derives the wanted argument types
 * from its kind, and converts each argument with Variant::ChangeType. The pointers returned point
 * into the description, so they hold only while its vectors stay unchanged.
 */
#include "platform/TypeLibrary.h"

namespace platform {

const TypeDesc* FindType(const TypeLibraryDesc& library, const Guid& guid) {
    for (const TypeDesc& type : library.types) {
        if (type.guid == guid) return &type;
    }
    return nullptr;
}

const TypeDesc* FindType(const TypeLibraryDesc& library, const std::string& name) {
    for (const TypeDesc& type : library.types) {
        if (type.name == name) return &type;
    }
    return nullptr;
}

const MemberDesc* FindMember(const TypeDesc& type, DispId dispid) {
    for (const MemberDesc& member : type.members) {
        if (member.dispid == dispid) return &member;
    }
    return nullptr;
}

HRESULT PrepareInvoke(const TypeDesc& type, DispId dispid, InvokeKind kind, const std::vector<Variant>& arguments,
                      const MemberDesc** member, std::vector<Variant>* converted) {
    if (member == nullptr || converted == nullptr) return E_POINTER;
    const MemberDesc* found = FindMember(type, dispid);
    if (found == nullptr) return DISP_E_MEMBERNOTFOUND;

    // One wanted type per argument: each branch checks the argument count before the loop below
    // indexes both lists together. A get leaves it empty.
    std::vector<VarType> wanted;
    if (found->kind == MemberKind::Property) {
        if (kind == InvokeKind::PropertyGet) {
            if (!arguments.empty()) return DISP_E_BADPARAMCOUNT;
        } else if (kind == InvokeKind::PropertyPut) {
            if (arguments.size() != 1) return DISP_E_BADPARAMCOUNT;
            wanted.push_back(found->type);
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
    } else {
        if (kind != InvokeKind::Method) return DISP_E_MEMBERNOTFOUND;
        if (arguments.size() != found->params.size()) return DISP_E_BADPARAMCOUNT;
        for (const ParamDesc& param : found->params) wanted.push_back(param.type);
    }

    // Converted values gather in a local vector, so a failure at a later argument leaves *member
    // and *converted untouched.
    std::vector<Variant> result(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const HRESULT hr = arguments[i].ChangeType(wanted[i], &result[i]);
        if (Failed(hr)) return hr;
    }
    *member = found;
    *converted = std::move(result);
    return S_OK;
}

}  // namespace platform

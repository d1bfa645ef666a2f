#pragma once
// The value of a late-bound call: empty, Boolean, 16-bit or 32-bit signed integer, or 8-bit
// text (Latin-1 bytes as they are).

#include "platform/ComponentBase.h"

#include <cstdint>
#include <string>

namespace platform {

// The numbers are the automation's own type tags.
enum class VarType : std::uint16_t {
    Empty = 0,
    Int16 = 2,
    Int32 = 3,
    Text = 8,
    Bool = 11,
};

// "Empty", "Int16", "Int32", "Text", "Bool".
const char* VarTypeName(VarType type);

class Variant {
public:
    Variant() = default;  // empty
    static Variant Bool(bool value);
    static Variant Int16(std::int16_t value);
    static Variant Int32(std::int32_t value);
    static Variant Text(std::string value);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }

    // The value held; each gives false, 0 or "" for a variant of another type.
    bool BoolValue() const;
    std::int16_t Int16Value() const;
    std::int32_t Int32Value() const;
    const std::string& TextValue() const;

    // The value converted to another type:
    // - to Empty always; from Empty to false, 0 or "";
    // - Boolean to a number: true is -1, false 0; to text: "True" or "False";
    // - a number to Boolean: true when not 0; to text: decimal ("-12");
    // - between the integers: DISP_E_OVERFLOW when the value does not fit;
    // - text to a number: blanks and tabs around an optional sign and decimal digits,
    //   DISP_E_TYPEMISMATCH for anything else, DISP_E_OVERFLOW when it does not fit;
    // - text to Boolean: "True" or "False" in any case, or an integer text (true when not 0).
    // On failure *out is left as it was.
    HRESULT ChangeType(VarType to, Variant* out) const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    VarType type_ = VarType::Empty;
    std::int32_t number_ = 0;  // Boolean (0 or 1), Int16, Int32
    std::string text_;
};

}  // namespace platform

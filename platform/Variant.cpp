/*
 * Holds one late-bound value as a type tag plus either a 32-bit number or a text, and converts
 * between the types. ChangeType branches on the held type; numbers, and text once ParseInteger has
 * read it, go through IntegerTo, which does the range checks in 64 bits. The factories set the tag
 * and its matching field together, and the typed getters check the tag before they read.
 */
#include "platform/Variant.h"

#include <limits>

namespace platform {

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// An optional sign and decimal digits between blanks and tabs. Sets *overflow when the
// digits are well-formed but the value lies outside 32 bits.
bool ParseInteger(const std::string& text, std::int64_t* value, bool* overflow) {
    std::size_t pos = 0;
    std::size_t end = text.size();
    while (pos < end && IsBlankOrTab(text[pos])) ++pos;
    while (end > pos && IsBlankOrTab(text[end - 1])) --end;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Nothing is left after the blanks and sign, so "", "  " and "-" are not numbers.
    if (pos == end) return false;
    std::int64_t magnitude = 0;
    *overflow = false;
    for (; pos < end; ++pos) {
        const char c = text[pos];
        // Checked even after an overflow: "99999999999x" is malformed text, not a number too
        // large.
        if (c < '0' || c > '9') return false;
        // Growth stops once the magnitude passes 2^33, which is already outside 32 bits, so the
        // 64-bit value cannot overflow however many digits follow. Leading zeros cost nothing:
        // "0000000000012" still gives 12.
        if (magnitude <= (std::int64_t{1} << 33)) magnitude = magnitude * 10 + (c - '0');
        else *overflow = true;
    }
    *value = negative ? -magnitude : magnitude;
    // Tested after the sign is applied, because the range is not symmetric: "-2147483648" fits,
    // "2147483648" does not.
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
        *overflow = true;
    }
    return true;
}

bool EqualsAsciiNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both must end together; otherwise "tru" would match "true" as a prefix.
    return i == a.size() && b[i] == '\0';
}

// Converts a number to any of the types, writing *out only on success. 40000 becomes Int32 or the
// text "40000", but gives DISP_E_OVERFLOW for Int16.
HRESULT IntegerTo(VarType to, std::int64_t value, Variant* out) {
    switch (to) {
    case VarType::Empty: *out = Variant(); return S_OK;
    case VarType::Bool: *out = Variant::Bool(value != 0); return S_OK;
    case VarType::Int16:
        if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
            return DISP_E_OVERFLOW;
        }
        *out = Variant::Int16(static_cast<std::int16_t>(value));
        return S_OK;
    case VarType::Int32:
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return DISP_E_OVERFLOW;
        }
        *out = Variant::Int32(static_cast<std::int32_t>(value));
        return S_OK;
    case VarType::Text: *out = Variant::Text(std::to_string(value)); return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

}  // namespace

const char* VarTypeName(VarType type) {
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Int16: return "Int16";
    case VarType::Int32: return "Int32";
    case VarType::Text: return "Text";
    case VarType::Bool: return "Bool";
    }
    return "?";
}

Variant Variant::Bool(bool value) {
    Variant v;
    v.type_ = VarType::Bool;
    // Stored as 0 or 1, so operator== can compare the numbers directly; the -1 for true appears
    // only in ChangeType.
    v.number_ = value ? 1 : 0;
    return v;
}

Variant Variant::Int16(std::int16_t value) {
    Variant v;
    v.type_ = VarType::Int16;
    v.number_ = value;
    return v;
}

Variant Variant::Int32(std::int32_t value) {
    Variant v;
    v.type_ = VarType::Int32;
    v.number_ = value;
    return v;
}

Variant Variant::Text(std::string value) {
    Variant v;
    v.type_ = VarType::Text;
    v.text_ = std::move(value);
    return v;
}

bool Variant::BoolValue() const { return type_ == VarType::Bool && number_ != 0; }

std::int16_t Variant::Int16Value() const {
    // The cast loses nothing, since the Int16 factory is what sets this tag and it takes a 16-bit
    // value.
    return type_ == VarType::Int16 ? static_cast<std::int16_t>(number_) : std::int16_t{0};
}

std::int32_t Variant::Int32Value() const { return type_ == VarType::Int32 ? number_ : 0; }

const std::string& Variant::TextValue() const {
    // Static because the function returns a reference, which must outlive the call when the
    // variant holds no text.
    static const std::string kNoText;
    return type_ == VarType::Text ? text_ : kNoText;
}

HRESULT Variant::ChangeType(VarType to, Variant* out) const {
    if (out == nullptr) return E_POINTER;
    switch (type_) {
    case VarType::Empty:
        switch (to) {
        case VarType::Empty: *out = Variant(); return S_OK;
        case VarType::Bool: *out = Variant::Bool(false); return S_OK;
        case VarType::Int16: *out = Variant::Int16(0); return S_OK;
        case VarType::Int32: *out = Variant::Int32(0); return S_OK;
        case VarType::Text: *out = Variant::Text(std::string()); return S_OK;
        }
        break;
    case VarType::Bool:
        if (to == VarType::Text) {
            *out = Variant::Text(number_ != 0 ? "True" : "False");
            return S_OK;
        }
        if (to == VarType::Bool) {
            *out = *this;
            return S_OK;
        }
        // Only Empty and the two integers reach this as targets; true as Int16 gives -1.
        return IntegerTo(to, number_ != 0 ? -1 : 0, out);
    case VarType::Int16:
    case VarType::Int32:
        return IntegerTo(to, number_, out);
    case VarType::Text: {
        if (to == VarType::Text || to == VarType::Empty) {
            *out = to == VarType::Text ? *this : Variant();
            return S_OK;
        }
        // The words are tried first; other text falls through to the integer parser, so " 2 "
        // gives true and "yes" a type mismatch.
        if (to == VarType::Bool) {
            std::string trimmed = text_;
            while (!trimmed.empty() && IsBlankOrTab(trimmed.front())) trimmed.erase(trimmed.begin());
            while (!trimmed.empty() && IsBlankOrTab(trimmed.back())) trimmed.pop_back();
            if (EqualsAsciiNoCase(trimmed, "true")) {
                *out = Variant::Bool(true);
                return S_OK;
            }
            if (EqualsAsciiNoCase(trimmed, "false")) {
                *out = Variant::Bool(false);
                return S_OK;
            }
        }
        std::int64_t value = 0;
        bool overflow = false;
        if (!ParseInteger(text_, &value, &overflow)) return DISP_E_TYPEMISMATCH;
        if (overflow && to != VarType::Bool) return DISP_E_OVERFLOW;
        // The parsed value is not needed beyond being non-zero, so "5000000000" converts to true
        // where Int32 would report an overflow.
        if (overflow) value = 1;  // any number that large is not 0
        return IntegerTo(to, value, out);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

bool Variant::operator==(const Variant& other) const {
    // No conversion takes place: Int16 5 and Int32 5 are unequal. Two empty variants are equal, as
    // both keep number_ at 0.
    if (type_ != other.type_) return false;
    if (type_ == VarType::Text) return text_ == other.text_;
    return number_ == other.number_;
}

}  // namespace platform

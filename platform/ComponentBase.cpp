/*
 * Turns result codes and 128-bit identifiers into text, reads identifiers back from text, and
 * gives them equality and an order. GuidToText and GuidFromText share one fixed 38-character form,
 * so an identifier written by the first is read back unchanged by the second. The functions depend
 * only on their arguments and a constant table, so they need no order of calls.
 */
#include "platform/ComponentBase.h"

#include <cstdio>
#include <cstring>
#include <tuple>

namespace platform {

namespace {

struct NamedResult {
    HRESULT code;
    const char* name;
};

// Where two names share a number, the first is the one given.
const NamedResult kNamedResults[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    {CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT"},
};

// Returns -1 for a character that is no hexadecimal digit, which lets GuidFromText reject a pair
// of digits with one sign test.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ResultText(HRESULT hr) {
    char hex[16];
    // %X takes an unsigned value, so the negative E_FAIL prints as 0x80004005. That is 10
    // characters and the terminator, within the 16.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    for (const NamedResult& named : kNamedResults) {
        if (named.code == hr) return std::string(hex) + " (" + named.name + ")";
    }
    // A code outside the table, such as 2, comes back as the bare "0x00000002".
    return hex;
}

bool Guid::operator==(const Guid& other) const {
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}

bool Guid::operator<(const Guid& other) const {
    // The three numbers decide first, and data4 breaks a tie byte by byte as unsigned values.
    // Equal identifiers are thus never less than each other, which agrees with operator==.
    if (std::tie(data1, data2, data3) != std::tie(other.data1, other.data2, other.data3)) {
        return std::tie(data1, data2, data3) < std::tie(other.data1, other.data2, other.data3);
    }
    return std::memcmp(data4, other.data4, sizeof data4) < 0;
}

std::string GuidToText(const Guid& guid) {
    char text[40];
    // Writes 32 digits, 4 dashes and 2 braces: 38 characters, 39 with the terminator.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                  static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                  guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

std::optional<Guid> GuidFromText(const std::string& text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::uint8_t bytes[16];
    std::size_t count = 0;
    // The dashes stand at 9, 14, 19 and 24, and each group between them has an even number of
    // digits, so a pair never straddles a dash. The last pair is at 35 and 36, just before the
    // brace, and 32 digits fill exactly the 16 bytes.
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    Guid guid;
    // The text has the most significant byte first, so "12345678" gives 12 34 56 78 and then
    // 0x12345678, whatever the machine's byte order. Each byte is widened before the shift because
    // one of 0x80 or more, promoted to int, would reach the sign bit.
    guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                 bytes[3];
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

}  // namespace platform

/*
 * Converts between texts and numbers with functions that share no state. Reading always yields a
 * value: TextToNumber cuts out the part that forms a number and gives 0 when there is none.
 * Narrowing to an integer can fail, so both integer functions go through one rounding helper and
 * may return no result. Writing rounds to 15 significant digits first and picks the plain or the
 * exponent form from that.
 */
#include "editor/model/Numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// A carriage return is not in this set, so it ends a number, while "1 2" reads as 12.
bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text with the ignored characters taken out.
std::string Compact(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsIgnored(c)) out.push_back(c);
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Stops at the first character that is no digit of the radix: "&O18" gives 1, and "&H" alone gives
// 0. Summing in a double keeps long inputs from wrapping around, so the integer functions can
// still refuse them.
double ReadRadixInteger(const std::string& s, std::size_t pos, int radix) {
    double value = 0;
    for (; pos < s.size(); ++pos) {
        char c = s[pos];
        int digit;
        if (IsDigit(c)) digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    return value;
}

// NaN and infinities give no result. Floor goes downwards for negative values too: -2.5 has floor
// -3 and fraction 0.5, and as -3 is odd the result is -2.
std::optional<double> RoundHalfEven(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double floorValue = std::floor(value);
    double fraction = value - floorValue;
    double rounded;
    if (fraction > 0.5) rounded = floorValue + 1;
    else if (fraction < 0.5) rounded = floorValue;
    else rounded = std::fmod(floorValue, 2.0) == 0 ? floorValue : floorValue + 1;
    return rounded;
}

}  // namespace

double TextToNumber(const std::string& text) {
    const std::string s = Compact(text);
    if (s.size() >= 2 && s[0] == '&') {
        char kind = s[1];
        if (kind == 'H' || kind == 'h') return ReadRadixInteger(s, 2, 16);
        if (kind == 'O' || kind == 'o') return ReadRadixInteger(s, 2, 8);
        return 0;
    }
    // Collect the longest prefix that forms a number, then let strtod read exactly that.
    std::size_t pos = 0;
    std::string number;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) number.push_back(s[pos++]);
    std::size_t digits = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        number.push_back(s[pos++]);
        ++digits;
    }
    if (pos < s.size() && s[pos] == '.') {
        number.push_back(s[pos++]);
        while (pos < s.size() && IsDigit(s[pos])) {
            number.push_back(s[pos++]);
            ++digits;
        }
    }
    // Digits on both sides of the point count, so ".5" and "5." are numbers, while "-" or "."
    // alone gives 0.
    if (digits == 0) return 0;
    if (pos < s.size() && (s[pos] == 'E' || s[pos] == 'e' || s[pos] == 'D' || s[pos] == 'd')) {
        std::size_t expPos = pos + 1;
        // Built apart from the number so that a mark without digits is dropped: "1E+" reads as 1.
        // It starts with "e" because strtod does not take "D" as a mark: "1.5D2" becomes 1.5e2,
        // which is 150.
        std::string exponent = "e";
        if (expPos < s.size() && (s[expPos] == '+' || s[expPos] == '-')) exponent.push_back(s[expPos++]);
        std::size_t expDigits = 0;
        while (expPos < s.size() && IsDigit(s[expPos])) {
            exponent.push_back(s[expPos++]);
            ++expDigits;
        }
        if (expDigits > 0) number += exponent;
    }
    double value = std::strtod(number.c_str(), nullptr);
    return value;
}

std::optional<std::int16_t> RoundToInt16(double value) {
    auto rounded = RoundHalfEven(value);
    // The range is tested after rounding and before the cast, which is undefined for values out of
    // range: 32767.5 rounds to 32768 and is refused, -32768.5 rounds to -32768 and fits.
    if (!rounded || *rounded < std::numeric_limits<std::int16_t>::min() ||
        *rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(*rounded);
}

std::optional<std::int32_t> RoundToInt32(double value) {
    auto rounded = RoundHalfEven(value);
    if (!rounded || *rounded < std::numeric_limits<std::int32_t>::min() ||
        *rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*rounded);
}

std::string NumberToText(double value) {
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
    if (value == 0) return " 0";
    const char* sign = value < 0 ? "-" : " ";
    double magnitude = std::fabs(value);
    char buf[64];
    // Round to 15 significant digits first; the rounded value decides the form.
    std::snprintf(buf, sizeof buf, "%.14e", magnitude);
    // 999999999999999.875 is below 1e15 but prints as 1.00000000000000e+15, so it ends up as
    // "1E+15".
    double rounded = std::strtod(buf, nullptr);
    std::string body;
    if (rounded >= 1e15 || rounded < 1e-4) {
        // Mantissa without trailing zeros, exponent with a sign and at least two digits.
        std::string text = buf;
        std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        int exponent = std::atoi(text.c_str() + e + 1);
        if (mantissa.find('.') != std::string::npos) {
            while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
            if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
        }
        char expText[16];
        std::snprintf(expText, sizeof expText, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        body = mantissa + expText;
    } else {
        int exponent = static_cast<int>(std::floor(std::log10(rounded)));
        // Leaves 15 significant digits in all: 123.456 has exponent 2 and gets 12 decimals, whose
        // trailing zeros are then cut.
        int decimals = 14 - exponent;
        if (decimals < 0) decimals = 0;
        std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
        body = buf;
        // Without this test a whole number such as 100000000000000, printed with 0 decimals, would
        // lose its own zeros.
        if (body.find('.') != std::string::npos) {
            while (body.back() == '0') body.pop_back();
            if (body.back() == '.') body.pop_back();
        }
    }
    return sign + body;
}

std::string NumberText(double value) {
    std::string text = NumberToText(value);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

bool IsDigitsOnly(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

#pragma once
// The editor's one rule for reading numbers from texts and writing them as texts.

#include <cstdint>
#include <optional>
#include <string>

// Reads a number from the start of a text. Blanks, tabs and line feeds are ignored wherever
// they stand; then an optional sign, digits, an optional point with digits and an optional
// exponent (E or D in either case, optional sign, digits); reading stops at the first
// character that cannot continue the number. "&H" and "&O" introduce a hexadecimal or an
// octal integer. A text that does not begin with a number gives 0.
double TextToNumber(const std::string& text);

// The nearest whole number, a fraction of exactly one half going to the even neighbour;
// std::nullopt when the result lies outside the target's range.
std::optional<std::int16_t> RoundToInt16(double value);
std::optional<std::int32_t> RoundToInt32(double value);

// Writes a number: a leading blank for a value that is not negative, "-" for a negative
// one; at most 15 significant digits, no trailing zeros and no trailing point; a "0" before
// the point of a magnitude below 1; the exponent form ("1.5E+15", "2E-05") for magnitudes
// of 1E15 and above and below 1E-4.
std::string NumberToText(double value);

// NumberToText without its leading blank: how the editor shows and stores a number.
std::string NumberText(double value);

// True for a non-empty text of the ASCII digits 0 to 9 only.
bool IsDigitsOnly(const std::string& text);

#pragma once
// Base64 of the transfer's data lines: the RFC 4648 alphabet ("A"-"Z", "a"-"z", "0"-"9",
// "+", "/") with "=" as the pad character and no line breaks.

#include <cstddef>
#include <cstdint>

// Encodes length bytes into target and ends them with a NUL. Every full group of three bytes
// gives four characters; a last group of one byte gives two characters and "==", of two bytes
// three characters and "=". Before each group of four characters the target must have room
// for at least six more bytes (the four, the NUL and one more); a target of 99 bytes holds the
// 80 characters of a 60-byte block.
// Returns the characters written plus one (the NUL), or -1 when the target is too small.
std::int32_t Base64Encode(const void* data, std::size_t length, char* target, std::size_t targetSize);

// Decodes length characters of text into target. Returns the number of bytes decoded, or -1:
// - white space (blank, tab, LF, VT, FF, CR) is skipped anywhere;
// - decoding stops at the end of the text or at the first "=";
// - a character outside the alphabet (a NUL included) gives -1;
// - at the end of the text every group of four characters must be complete;
// - a group of two characters must go on with a second "=" (white space between allowed), a
//   group of three takes the one "="; after the padding only white space may follow; an "="
//   in the first or second place of a group gives -1;
// - the bits of the last character that form no whole byte must be zero ("YR==" gives -1);
// - the second and the third character of a group each need room in the target for the byte
//   after the one they complete, so a 256-byte target takes at most 255 bytes.
std::int32_t Base64Decode(const char* text, std::size_t length, std::uint8_t* target, std::size_t targetSize);

// The same for a NUL-terminated text.
std::int32_t Base64Decode(const char* text, std::uint8_t* target, std::size_t targetSize);

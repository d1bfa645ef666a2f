#pragma once
// CRC-16/XMODEM of a carried file: polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final XOR ("123456789" gives 0x31C3). The upload header carries it.
//
// The lookup table is shared by the whole process and built once, safely, on first use.
// Each computation keeps its own accumulator, so two uploads running on two threads never
// mix their CRCs.

#include <cstddef>
#include <cstdint>

struct Crc16Accumulator {
    std::uint16_t value = 0;
};

// Makes sure the table is built and starts the accumulator at 0.
void Crc16Start(Crc16Accumulator& crc);

// Sets the accumulator back to 0.
void Crc16Reset(Crc16Accumulator& crc);

// Takes one byte.
void Crc16Update(Crc16Accumulator& crc, std::uint8_t byte);

// Takes a block of bytes, in order.
void Crc16Update(Crc16Accumulator& crc, const void* data, std::size_t length);

// The CRC of the bytes taken since the last start or reset.
std::uint16_t Crc16Value(const Crc16Accumulator& crc);

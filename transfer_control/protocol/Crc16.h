#pragma once
// CRC-16/XMODEM of a carried file: polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final XOR ("123456789" gives 0x31C3). The upload header carries it.
//
// The lookup tables are constants built by the compiler, so no use has to check whether they
// exist yet. Each computation keeps its own accumulator, so two uploads running on two
// threads never mix their CRCs.

#include <array>
#include <cstddef>
#include <cstdint>

struct Crc16Accumulator {
    std::uint16_t value = 0;
};

namespace crc16_detail {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kSlices = 8;

using Table = std::array<std::uint16_t, 256>;

// Slice 0, entry b: the register after shifting the byte b through the polynomial from 0.
// Slice k, entry b: the same followed by k zero bytes, so that eight bytes can be folded in
// with eight independent look-ups.
constexpr std::array<Table, kSlices> BuildTables() {
    std::array<Table, kSlices> tables{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ kPolynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
        tables[0][i] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t previous = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>(tables[0][previous >> 8] ^ (previous << 8));
        }
    }
    return tables;
}

inline constexpr std::array<Table, kSlices> kTables = BuildTables();

inline std::uint16_t Step(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>(kTables[0][((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
}

}  // namespace crc16_detail

// Starts the accumulator at 0.
inline void Crc16Start(Crc16Accumulator& crc) { crc.value = 0; }

// Sets the accumulator back to 0.
inline void Crc16Reset(Crc16Accumulator& crc) { crc.value = 0; }

// Takes one byte.
inline void Crc16Update(Crc16Accumulator& crc, std::uint8_t byte) { crc.value = crc16_detail::Step(crc.value, byte); }

// Takes a block of bytes, in order.
void Crc16Update(Crc16Accumulator& crc, const void* data, std::size_t length);

// The CRC of the bytes taken since the last start or reset.
inline std::uint16_t Crc16Value(const Crc16Accumulator& crc) { return crc.value; }

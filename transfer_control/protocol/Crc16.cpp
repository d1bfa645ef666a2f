#include "transfer_control/protocol/Crc16.h"

#include <array>

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;

using Crc16Table = std::array<std::uint16_t, 256>;

// Entry i: the CRC register after shifting the byte i through the polynomial, starting from 0.
Crc16Table BuildTable() {
    Crc16Table table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ kPolynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

// Built by the first caller; the language guarantees that concurrent first callers wait
// for that one build.
const Crc16Table& Table() {
    static const Crc16Table table = BuildTable();
    return table;
}

}  // namespace

void Crc16Start(Crc16Accumulator& crc) {
    (void)Table();
    crc.value = 0;
}

void Crc16Reset(Crc16Accumulator& crc) { crc.value = 0; }

void Crc16Update(Crc16Accumulator& crc, std::uint8_t byte) {
    const Crc16Table& table = Table();
    crc.value = static_cast<std::uint16_t>(table[((crc.value >> 8) ^ byte) & 0xFF] ^ (crc.value << 8));
}

void Crc16Update(Crc16Accumulator& crc, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) Crc16Update(crc, bytes[i]);
}

std::uint16_t Crc16Value(const Crc16Accumulator& crc) { return crc.value; }

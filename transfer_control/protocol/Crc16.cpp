#include "transfer_control/protocol/Crc16.h"

void Crc16Update(Crc16Accumulator& crc, const void* data, std::size_t length) {
    using crc16_detail::kTables;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint16_t value = crc.value;
    // The register of a most-significant-bit-first CRC-16 acts on the next two bytes only:
    // fold it into them, then look up each of the eight bytes by its distance from the end.
    for (; length >= crc16_detail::kSlices; length -= crc16_detail::kSlices, bytes += crc16_detail::kSlices) {
        value = static_cast<std::uint16_t>(
            kTables[7][bytes[0] ^ (value >> 8)] ^ kTables[6][bytes[1] ^ (value & 0xFF)] ^ kTables[5][bytes[2]] ^
            kTables[4][bytes[3]] ^ kTables[3][bytes[4]] ^ kTables[2][bytes[5]] ^ kTables[1][bytes[6]] ^
            kTables[0][bytes[7]]);
    }
    for (; length > 0; --length, ++bytes)
        value = crc16_detail::Step(value, *bytes);
    crc.value = value;
}

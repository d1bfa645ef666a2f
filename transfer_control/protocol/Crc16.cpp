#include "transfer_control/protocol/Crc16.h"

namespace {

using crc16_detail::kPolynomial;
using crc16_detail::kSlices;
using crc16_detail::kTables;
using crc16_detail::Table;

// Eight bytes folded into the register at once.
inline std::uint16_t Slice(std::uint16_t value, const std::uint8_t* bytes) {
    // The register of a most-significant-bit-first CRC-16 acts on the next two bytes only:
    // fold it into them, then look up each of the eight bytes by its distance from the end.
    return static_cast<std::uint16_t>(kTables[7][bytes[0] ^ (value >> 8)] ^ kTables[6][bytes[1] ^ (value & 0xFF)] ^
                                      kTables[5][bytes[2]] ^ kTables[4][bytes[3]] ^ kTables[3][bytes[4]] ^
                                      kTables[2][bytes[5]] ^ kTables[1][bytes[6]] ^ kTables[0][bytes[7]]);
}

// One register chain waits for each look-up before the next, so a long block is taken as
// four lanes of this many bytes, each a chain of its own, and the lanes' registers are then
// joined. Uploads pass runs of whole multiples of four lanes.
constexpr std::size_t kLane = 1024;
constexpr std::size_t kLanes = 4;
static_assert(kLane % kSlices == 0, "a lane is whole slices");

// a times b modulo the polynomial (x^16 + 0x1021), b's bits most significant first.
constexpr std::uint16_t MultiplyMod(std::uint16_t a, std::uint16_t b) {
    std::uint16_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product = (product & 0x8000) ? static_cast<std::uint16_t>((product << 1) ^ kPolynomial)
                                     : static_cast<std::uint16_t>(product << 1);
        if ((b >> bit) & 1) product ^= a;
    }
    return product;
}

// Without an initial value or a final XOR the CRC is linear: the register of A followed by B
// is the register of A moved on by B's length in zero bytes (times x^(8 |B|)) XOR the
// register of B alone. The move over one lane, split into the register's high and low byte.
struct LaneShift {
    Table high;
    Table low;
};

constexpr LaneShift BuildLaneShift() {
    std::uint16_t factor = 1;  // x^(8 kLane) modulo the polynomial
    std::uint16_t power = 0x100;  // x^8
    for (std::size_t exponent = kLane; exponent != 0; exponent >>= 1) {
        if (exponent & 1) factor = MultiplyMod(factor, power);
        power = MultiplyMod(power, power);
    }
    LaneShift shift{};
    for (unsigned i = 0; i < 256; ++i) {
        shift.high[i] = MultiplyMod(static_cast<std::uint16_t>(i << 8), factor);
        shift.low[i] = MultiplyMod(static_cast<std::uint16_t>(i), factor);
    }
    return shift;
}

constexpr LaneShift kLaneShift = BuildLaneShift();

inline std::uint16_t OverOneLane(std::uint16_t value) {
    return static_cast<std::uint16_t>(kLaneShift.high[value >> 8] ^ kLaneShift.low[value & 0xFF]);
}

}  // namespace

void Crc16Update(Crc16Accumulator& crc, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint16_t value = crc.value;
    for (; length >= kLanes * kLane; length -= kLanes * kLane, bytes += kLanes * kLane) {
        std::uint16_t first = value;
        std::uint16_t second = 0;
        std::uint16_t third = 0;
        std::uint16_t fourth = 0;
        for (std::size_t i = 0; i < kLane; i += kSlices) {
            first = Slice(first, bytes + i);
            second = Slice(second, bytes + kLane + i);
            third = Slice(third, bytes + 2 * kLane + i);
            fourth = Slice(fourth, bytes + 3 * kLane + i);
        }
        value = static_cast<std::uint16_t>(OverOneLane(first) ^ second);
        value = static_cast<std::uint16_t>(OverOneLane(value) ^ third);
        value = static_cast<std::uint16_t>(OverOneLane(value) ^ fourth);
    }
    for (; length >= kSlices; length -= kSlices, bytes += kSlices) value = Slice(value, bytes);
    for (; length > 0; --length, ++bytes) value = crc16_detail::Step(value, *bytes);
    crc.value = value;
}

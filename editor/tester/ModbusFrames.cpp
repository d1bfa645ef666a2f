#include "editor/tester/ModbusFrames.h"

#include "editor/model/Numbers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Tester {
namespace {

void AppendWord(Frame& frame, std::uint16_t word) {
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// The seven-byte header, the function code and the request's address. The length field
// counts every byte after itself: the unit identifier and the PDU.
Frame StartFrame(std::size_t pduLength, std::uint8_t functionCode, std::uint16_t address) {
    Frame frame;
    frame.reserve(6 + 1 + pduLength);
    AppendWord(frame, kTransactionId);
    AppendWord(frame, kProtocolId);
    AppendWord(frame, static_cast<std::uint16_t>(1 + pduLength));
    frame.push_back(kUnitId);
    frame.push_back(functionCode);
    AppendWord(frame, address);
    return frame;
}

}  // namespace

std::optional<std::uint16_t> AddressFromText(const std::string& text) {
    const std::optional<std::int32_t> address = RoundToInt32(TextToNumber(text));
    if (!address || *address < 0 || *address > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*address);
}

std::optional<float> RegisterValueFromText(const std::string& text) {
    const double value = TextToNumber(text);
    // Everything below the midpoint between the largest single and 2^128 rounds to a
    // finite single ("3.4028235E+38" gives the largest one); from there on it is infinite.
    constexpr double kFirstInfiniteSingle = 0x1.ffffffp127;
    if (!(std::fabs(value) < kFirstInfiniteSingle)) return std::nullopt;
    return static_cast<float>(value);
}

Frame WriteMultipleCoilsFrame(std::uint16_t firstCoil, const std::vector<bool>& coils) {
    // The most coils that one request may carry.
    if (coils.size() > 1968) throw std::invalid_argument("too many coils for one request");
    const std::size_t byteCount = (coils.size() + 7) / 8;
    Frame frame = StartFrame(1 + 2 + 2 + 1 + byteCount, kWriteMultipleCoils, firstCoil);
    AppendWord(frame, static_cast<std::uint16_t>(coils.size()));
    frame.push_back(static_cast<std::uint8_t>(byteCount));
    for (std::size_t byte = 0; byte < byteCount; ++byte) {
        std::uint8_t bits = 0;
        std::uint8_t weight = 1;
        for (std::size_t k = 0; k < 8 && byte * 8 + k < coils.size(); ++k) {
            if (coils[byte * 8 + k]) bits = static_cast<std::uint8_t>(bits + weight);
            weight = static_cast<std::uint8_t>(weight << 1);
        }
        frame.push_back(bits);
    }
    return frame;
}

Frame WriteSingleCoilFrame(std::uint16_t coil, bool on) {
    Frame frame = StartFrame(1 + 2 + 2, kWriteSingleCoil, coil);
    AppendWord(frame, on ? 0xFF00 : 0x0000);
    return frame;
}

Frame WriteFloatRegistersFrame(std::uint16_t firstRegister, float value) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value, "single precision is 32 bits");
    std::memcpy(&bits, &value, sizeof bits);
    Frame frame = StartFrame(1 + 2 + 2 + 1 + 4, kWriteMultipleRegisters, firstRegister);
    AppendWord(frame, 2);
    frame.push_back(4);
    AppendWord(frame, static_cast<std::uint16_t>(bits & 0xFFFF));
    AppendWord(frame, static_cast<std::uint16_t>(bits >> 16));
    return frame;
}

}  // namespace Tester

#pragma once
// The Modbus/TCP write requests of the test panel, as bytes. Every request carries the
// transaction identifier 0x0102, the protocol identifier 0 and the unit identifier 0xFF;
// every multi-byte field is big-endian. Nothing here touches a socket or a widget.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tester {

using Frame = std::vector<std::uint8_t>;

// The device's Modbus/TCP port.
constexpr std::uint16_t kModbusTcpPort = 502;

constexpr std::uint16_t kTransactionId = 0x0102;
constexpr std::uint16_t kProtocolId = 0;
constexpr std::uint8_t kUnitId = 0xFF;

constexpr std::uint8_t kWriteSingleCoil = 5;
constexpr std::uint8_t kWriteMultipleCoils = 15;
constexpr std::uint8_t kWriteMultipleRegisters = 16;

// The coil or register address that a panel text names: the number of the text, rounded
// to the nearest whole number (halves to the even neighbour). An empty or non-numeric
// text reads as 0. std::nullopt for an address outside 0 to 65535.
std::optional<std::uint16_t> AddressFromText(const std::string& text);

// The single-precision value nearest to the number of the text (an empty or non-numeric
// text reads as 0). std::nullopt for a magnitude beyond the single-precision range.
std::optional<float> RegisterValueFromText(const std::string& text);

// Write multiple coils: the coils from firstCoil on, one per entry of `coils`, packed
// eight to a byte, the first coil of each byte in its lowest bit. At most 1968 coils.
Frame WriteMultipleCoilsFrame(std::uint16_t firstCoil, const std::vector<bool>& coils);

// Write single coil: FF 00 for on, 00 00 for off.
Frame WriteSingleCoilFrame(std::uint16_t coil, bool on);

// Write multiple registers: the value's 32 IEEE 754 single-precision bits in two registers
// from firstRegister on, the low-order 16 bits in the first, the high-order in the second.
Frame WriteFloatRegistersFrame(std::uint16_t firstRegister, float value);

}  // namespace Tester

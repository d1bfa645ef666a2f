#pragma once
// The Modbus start-address panel's rules that need no widgets.

#include <cstdint>
#include <optional>
#include <string>

// The regular messages' coils follow the 20 emergency-message coils.
constexpr std::int32_t kRegularAfterEmergency = 20;

// True when all three editable new-address texts hold digits only: Apply may be enabled.
bool NewAddressesReady(const std::string& emergency, const std::string& floats, const std::string& booleans);

// The regular messages' new address derived from the emergency one: its number + 20 as
// decimal text, or nothing (the derived box keeps its text) when the emergency text is not
// digits only or its address does not fit.
std::optional<std::string> DerivedRegularAddressText(const std::string& emergencyText);

// The address a new-address text stands for: the number at its start (0 when there is
// none), rounded to the nearest whole number, halves to the even one; nothing when that
// number does not fit a 32-bit signed integer.
std::optional<std::int32_t> AddressFromText(const std::string& text);

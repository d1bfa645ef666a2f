#pragma once
// A small component library built only for the tests: one control-like class with four
// properties of the four value types, two methods and one event, persisted through a property
// bag, plus an empty page class. The tests register it, create it by class identifier and
// call it by dispatch identifier, the way a container uses a real control.

#include "platform/ComponentBase.h"

namespace sample {

constexpr platform::Guid kLibraryId = {0x0B0C141D, 0x2651, 0x4353, {0xA6, 0x98, 0x0F, 0x91, 0x2C, 0xF8, 0xF0, 0x74}};
constexpr platform::Guid kDispatchId = {0x6C623862, 0xC5F3, 0x4FB2, {0xB5, 0x5A, 0xB2, 0xC3, 0xBC, 0xD0, 0x7F, 0xC0}};
constexpr platform::Guid kEventsId = {0x7F625C9E, 0x43E8, 0x4D7A, {0x90, 0x61, 0x9E, 0x9B, 0xF1, 0xB6, 0x76, 0x1C}};
constexpr platform::Guid kClassId = {0xCFC09E0B, 0xC759, 0x4E8F, {0xB7, 0x61, 0x85, 0x89, 0xD1, 0xFF, 0x45, 0x0D}};
constexpr platform::Guid kPageId = {0x1A1F5F37, 0xB459, 0x422D, {0x97, 0x7C, 0x33, 0xEE, 0x58, 0x05, 0x65, 0xC3}};

constexpr const char* kClassIdText = "{CFC09E0B-C759-4E8F-B761-8589D1FF450D}";
constexpr const char* kProgId = "Sample.SampleCtrl.1";
constexpr const char* kPageProgId = "Sample.SamplePage.1";  // carried by the factory, never registered
constexpr const char* kUserTypeName = "Sample Control";
constexpr const char* kPageName = "Sample Property Page";
constexpr std::uint32_t kMiscStatus = 0x20491;

// _DSample
constexpr platform::DispId kName = 1;     // text property, default "sample"
constexpr platform::DispId kCount = 2;    // 16-bit property, default 7
constexpr platform::DispId kTotal = 3;    // 32-bit property, default 100000
constexpr platform::DispId kEnabled = 4;  // Boolean property, default true
constexpr platform::DispId kAdd = 5;      // Add(a 16-bit, b 32-bit) -> 32-bit a + b
constexpr platform::DispId kPing = 6;     // Ping(message text) -> 16-bit: raises Pinged(message), gives the sinks called

// _DSampleEvents
constexpr platform::DispId kPinged = 1;

// When this environment variable is set, the class's registration step fails (the type
// library step has already been done): for the tests of SELFREG_E_CLASS.
constexpr const char* kFailClassRegistration = "SAMPLE_FAIL_CLASS_REGISTRATION";

}  // namespace sample

#pragma once
// The fixed identifiers and names of the Lodrix control library, the same in every build:
// containers create the control by its class identifier and call it by these dispatch
// identifiers.

#include <cstdint>

#include "platform/ComponentBase.h"

namespace lodrix {

// LodrixLib 1.0
constexpr platform::Guid kLibraryId = {0x7143DAE0, 0x2590, 0x4442, {0x8C, 0xAC, 0xF3, 0xC8, 0x5C, 0x21, 0xE8, 0xF4}};
// _DLodrix
constexpr platform::Guid kDispatchId = {0x70347B64, 0x58CC, 0x4FA5, {0x84, 0x94, 0xD4, 0x1F, 0x1E, 0x40, 0x2E, 0xA6}};
// _DLodrixEvents
constexpr platform::Guid kEventsId = {0xF885C80D, 0x8604, 0x415D, {0xB8, 0x54, 0xA2, 0x0D, 0xB2, 0x0D, 0x1B, 0x96}};
// Lodrix, the control class
constexpr platform::Guid kClassId = {0x9F2D734A, 0x17D0, 0x4528, {0xBE, 0x0D, 0x9B, 0xAC, 0xFE, 0xE6, 0xA5, 0xFA}};
// The property page
constexpr platform::Guid kPageId = {0x319935AB, 0x0809, 0x42BF, {0x8A, 0x2D, 0x84, 0xA1, 0x14, 0x5F, 0x0E, 0x35}};

constexpr const char* kLibraryIdText = "{7143DAE0-2590-4442-8CAC-F3C85C21E8F4}";
constexpr const char* kDispatchIdText = "{70347B64-58CC-4FA5-8494-D41F1E402EA6}";
constexpr const char* kEventsIdText = "{F885C80D-8604-415D-B854-A20DB20D1B96}";
constexpr const char* kClassIdText = "{9F2D734A-17D0-4528-BE0D-9BACFEE6A5FA}";
constexpr const char* kPageIdText = "{319935AB-0809-42BF-8A2D-84A1145F0E35}";

constexpr const char* kProgId = "Lodrix.LodrixCtrl.1";
// Carried by the page's class factory; never written to the registry.
constexpr const char* kPageProgId = "Lodrix.LodrixPropPage.1";

constexpr std::uint16_t kMajorVersion = 1;
constexpr std::uint16_t kMinorVersion = 0;
constexpr std::uint32_t kLocale = 0x409;

// set-client-site-first, invisible-at-run-time, inside-out, cannot-link-inside,
// recompose-on-resize
constexpr std::uint32_t kMiscStatus = 0x20491;
constexpr int kToolboxBitmap = 1;

// _DLodrix
namespace dispid {
constexpr platform::DispId IP = 1;
constexpr platform::DispId Port = 2;
constexpr platform::DispId TransactionTimeout = 3;
constexpr platform::DispId Password = 4;
constexpr platform::DispId Connect = 5;
constexpr platform::DispId Disconnect = 6;
constexpr platform::DispId Reboot = 7;
constexpr platform::DispId DeleteFile = 8;
constexpr platform::DispId DownloadFile = 9;
constexpr platform::DispId UploadFile = 10;
constexpr platform::DispId SetTime = 11;
constexpr platform::DispId SetDate = 12;
}  // namespace dispid

// _DLodrixEvents
namespace eventid {
constexpr platform::DispId Disconnected = 1;
}  // namespace eventid

}  // namespace lodrix

#pragma once
// The library's resources, compiled in: the string table, the toolbox bitmap, the property
// page's dialog and the version information.

#include <cstdint>
#include <string>

namespace lodrix {

// String table.
constexpr int kIdsControlName = 1;   // the control's user type name
constexpr int kIdsPageName = 2;      // the property page's name
constexpr int kIdsPageCaption = 200;  // the property page's caption
// The text of a string resource; "" for an identifier the table does not hold.
std::string LoadResourceString(int id);

// Bitmap 1: the toolbox image, 16 by 15 pixels in the 16 standard colours, one palette
// index (0 to 15) per pixel, rows from the top.
struct ToolboxBitmap {
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 15;
    static constexpr int kColours = 16;
    const std::uint8_t* pixels;       // kWidth * kHeight indices
    const std::uint32_t* palette;     // kColours values 0xRRGGBB
};
ToolboxBitmap LoadToolboxBitmap();

// Dialog 200, the property page: a child window with one static placeholder note.
struct PageDialog {
    int width = 250;  // dialog units
    int height = 62;
    const char* font = "MS Sans Serif";
    int pointSize = 8;
    int noteX = 7;
    int noteY = 25;
    int noteWidth = 229;
    int noteHeight = 16;
    const char* note = "The Tarvo File Transfer Control has no properties to set on this page.";
};
constexpr int kPageDialogId = 200;

// The version resource.
struct VersionInfo {
    const char* fileDescription = "Lodrix ActiveX Control Module";
    const char* productName = "Lodrix ActiveX Control Module";
    const char* internalName = "Lodrix";
    const char* originalFileName = "Lodrix.OCX";
    const char* fileVersionText = "1, 0, 0, 1";
    const char* productVersionText = "1, 0, 0, 1";
    std::uint16_t fileVersion[4] = {1, 0, 0, 1};
    std::uint16_t productVersion[4] = {1, 0, 0, 1};
    std::uint16_t language = 0x0409;  // US English
    std::uint16_t codePage = 1200;    // Unicode
    bool selfRegister = true;         // the entry "OLESelfRegister"
};
VersionInfo LoadVersionInfo();

}  // namespace lodrix

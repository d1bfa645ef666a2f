/*
 * Answers requests for strings, the toolbox image and the version details from data compiled into
 * the library, with no resource file to open. The image is drawn as rows of text and turned into
 * palette indices on first use. Its pointers lead into static storage, so callers must not free
 * them.
 */
#include "transfer_control/component/LodrixResources.h"

namespace lodrix {

std::string LoadResourceString(int id)
{
    switch (id) {
    case kIdsControlName:
        return "Tarvo File Transfer Control";
    case kIdsPageName:
        return "Tarvo File Transfer Property Page";
    case kIdsPageCaption:
        return "General";
    default:
        return std::string();
    }
}

namespace {

// The 16 standard colours.
const std::uint32_t kPalette[ToolboxBitmap::kColours] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A grey tile with a blue screen on a stand and two arrows, up and down: a transfer.
// Digits and letters are palette indices.
const char* const kRows[ToolboxBitmap::kHeight] = {
    "7777777777777777",
    "7000000000000007",
    "70CCCCCCCCCCCC07",
    "70CCCAFFFFCCCC07",
    "70CCAAAFFFFCCC07",
    "70CAAAAAFFCCCC07",
    "70CCCAAFFFFFCC07",
    "70CCCAAFFFFCCC07",
    "70CCCAAFFFCCCC07",
    "70CCCCCCCCCCCC07",
    "7000000000000007",
    "7777770000777777",
    "7777770880777777",
    "7700000000000077",
    "7777777777777777",
};

const std::uint8_t* Pixels()
{
    // The lambda runs once, under the language's guard for static initialisation, and later calls
    // reuse the same array.
    static const auto pixels = [] {
        static std::uint8_t values[ToolboxBitmap::kWidth * ToolboxBitmap::kHeight];
        for (int y = 0; y < ToolboxBitmap::kHeight; ++y) {
            for (int x = 0; x < ToolboxBitmap::kWidth; ++x) {
                const char c = kRows[y][x];
                // Digits sort before letters in ASCII: '7' gives 7, and 'C' gives 67 - 65 + 10 =
                // 12, the palette's 0x0000FF.
                values[y * ToolboxBitmap::kWidth + x] =
                    static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
            }
        }
        return values;
    }();
    return pixels;
}

}  // namespace

ToolboxBitmap LoadToolboxBitmap()
{
    return ToolboxBitmap{Pixels(), kPalette};
}

VersionInfo LoadVersionInfo()
{
    return VersionInfo{};
}

}  // namespace lodrix

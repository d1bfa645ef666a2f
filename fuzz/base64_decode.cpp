// Base64Decode takes the data lines of a download, bytes from the device.
// Checks: no read or write outside the text and the target, whatever the target's size;
// a text that decodes is canonical, so encoding the bytes again gives the text without its
// white space; and what is encoded decodes back to the same bytes.

#include "transfer_control/protocol/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks a target size; the download's own is 256.
    const std::size_t targetSize = data[0] < 128 ? 256 : data[0] - 128;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Exactly sized heap buffers, so the address sanitizer sees any step outside them.
    std::vector<char> input(text.begin(), text.end());
    std::vector<std::uint8_t> target(targetSize);
    const std::int32_t decoded = Base64Decode(input.data(), input.size(), target.data(), target.size());
    if (decoded < -1 || decoded > static_cast<std::int32_t>(targetSize)) std::abort();

    if (decoded >= 0) {
        std::string canonical;
        for (const char c : text) {
            if (!IsWhiteSpace(c)) canonical += c;
        }
        std::vector<char> encoded(canonical.size() + 8);
        const std::int32_t written = Base64Encode(target.data(), static_cast<std::size_t>(decoded), encoded.data(),
                                                  encoded.size());
        if (written != static_cast<std::int32_t>(canonical.size() + 1)) std::abort();
        if (std::memcmp(encoded.data(), canonical.data(), canonical.size()) != 0) std::abort();
    }

    // The other way round: the input as bytes, in blocks as an upload writes them.
    const std::size_t block = size - 1 < 60 ? size - 1 : 60;
    std::vector<char> line(99);
    const std::int32_t written = Base64Encode(data + 1, block, line.data(), line.size());
    if (written != static_cast<std::int32_t>((block + 2) / 3 * 4 + 1)) std::abort();
    std::vector<std::uint8_t> back(256);
    if (Base64Decode(line.data(), static_cast<std::size_t>(written - 1), back.data(), back.size()) !=
            static_cast<std::int32_t>(block) ||
        std::memcmp(back.data(), data + 1, block) != 0) {
        std::abort();
    }
    return 0;
}

// Feeds arbitrary device replies, in arbitrary receive sizes, to the one-line commands.
#include "transfer_control/protocol/SimpleCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks the command kind, 0 to 5, and the second the receive size, 1 to 64 bytes:
// 130 gives 1 + 2 = 3.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t kind = data[0] % 6;
    const std::size_t chunk = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    CSimpleCommand command("10.0.0.1", kind);
    char request[4096];
    // A result of zero or less also ends the loop, so a request that cannot be built does not spin
    // here.
    while (!command.IsRequestSent() && command.BuildRequest(request, sizeof request) > 0) {
    }
    std::size_t pos = 0;
    while (pos < size && !command.IsReplyComplete()) {
        std::size_t n = size - pos < chunk ? size - pos : chunk;
        command.OnReply(reinterpret_cast<const char*>(data) + pos, static_cast<std::int32_t>(n));
        pos += n;
    }
    (void)command.IsSucceeded();
    return 0;
}

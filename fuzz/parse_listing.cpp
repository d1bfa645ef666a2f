// ParseListing takes the device's file listing ("iFn<count>", then name lines), bytes from
// the device, through OnReply in receives of any size.
// Checks: no read or write outside the buffers; the command either goes on reading, fails,
// or ends its listing with as many names as the count said; every request it then builds
// fits the worker's buffer; nothing is written to disk.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transfer_control/protocol/DownloadCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the size of the receives (1 to 4096 bytes, or all at once).
    const std::size_t receive = data[0] == 0 ? size : static_cast<std::size_t>(data[0]) * 16 + 1;
    const std::uint8_t* reply = data + 1;
    const std::size_t length = size - 1;

    // A folder no file can be created in: the listing writes nothing.
    CDownloadCommand command("/nonexistent-folder-of-the-listing-fuzzer");
    std::vector<char> buffer(4096);
    if (command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size())) != 6)
        std::abort();
    for (std::size_t offset = 0; offset < length && command.IsActive() && !command.IsReplyComplete();
         offset += receive) {
        const std::size_t piece = length - offset < receive ? length - offset : receive;
        // An exactly sized copy, so the address sanitizer sees any step outside it.
        std::vector<char> bytes(reply + offset, reply + offset + piece);
        command.OnReply(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    const std::int32_t state = command.State();
    if (state < CDownloadCommand::kReadingListing || state > CDownloadCommand::kDone)
        std::abort();
    if (command.IsSucceeded() != (state == CDownloadCommand::kDone))
        std::abort();

    // The requests of the names listed each fit the buffer, or end the command.
    for (int guard = 0; command.IsActive() && !command.IsRequestSent() && guard < 100000; ++guard) {
        const std::int32_t written = command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (written < 0 || written > static_cast<std::int32_t>(buffer.size()))
            std::abort();
        if (written > 0 && std::memcmp(buffer.data(), "xdownload ", 10) != 0)
            std::abort();
        // The file's reply is not what is fuzzed here: the end line asks for the next name.
        static const char end[] = "D--eof--\r\n";
        command.OnReply(end, sizeof end - 1);
    }
    return 0;
}

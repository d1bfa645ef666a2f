// Reads arbitrary bytes as a variable definitions file ("qdtvar.def"), with start addresses
// taken from the first bytes so that the placement and its range checks are reached too.
#include "editor/files/VarDefFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MsgResult::OK; });
        return true;
    }();
    (void)quiet;
    ResetVariables();
    ResetModbusAddresses();
    if (size >= 8) {
        std::int32_t ai, di;
        std::memcpy(&ai, data, 4);
        std::memcpy(&di, data + 4, 4);
        // Keep the common case common: most inputs use the default addresses.
        if (ai % 4 == 0) Model::AIAddr = ai;
        if (di % 4 == 0) Model::DIAddr = di;
        data += 8;
        size -= 8;
    }
    platform::MemoryLineSource source(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ReadVarDefLines(source);
    } catch (const std::exception&) {
        // A number out of range: the reader's message case.
    }
    platform::MemoryLineSink sink;
    try {
        WriteVarDefLines(sink, size % 2 == 0);
    } catch (const std::exception&) {
        // A start address too large for the last addresses.
    }
    return 0;
}

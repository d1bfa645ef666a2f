// Reads arbitrary bytes as a start-address file ("modbus.adr").
#include "editor/files/ModbusAdrFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MsgResult::OK; });
        return true;
    }();
    (void)quiet;
    ResetModbusAddresses();
    platform::MemoryLineSource source(std::string(reinterpret_cast<const char*>(data), size));
    bool failed = false;
    try {
        ReadModbusAdrLines(source);
    } catch (const std::exception&) {
        failed = true;
    }
    // Unless the read failed on its way, the regular messages follow the emergency ones.
    if (!failed && Model::StdMsgAddr != Model::AltMsgAddr + kAltMsgCount) std::abort();
    platform::MemoryLineSink sink;
    WriteModbusAdrLines(sink);
    return 0;
}

// Reads arbitrary bytes as a message file ("stdmsg.qdt" / "altmsg.qdt").
#include "editor/files/MessageFiles.h"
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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ResetMessages();
    platform::MemoryLineSource stdSource(bytes);
    ReadMessageLines(stdSource, Model::StdMsgs.data(), kStdMsgCount);
    platform::MemoryLineSource altSource(bytes);
    ReadMessageLines(altSource, Model::AltMsgs.data(), kAltMsgCount);
    // An entry is at most the file with every line end widened to CR LF.
    for (const auto& msg : Model::StdMsgs)
        if (msg.size() > 2 * size + 5) std::abort();
    // Whatever was read can be written again.
    platform::MemoryLineSink sink;
    WriteMessageLines(sink, "STDMSG", Model::StdMsgs.data(), kStdMsgCount);
    return 0;
}

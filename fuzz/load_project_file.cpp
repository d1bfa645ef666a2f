// Splits arbitrary bytes as a project file into device files held in memory, then reads them
// back in the loader's order and writes the project again, as opening and saving do.
#include "editor/files/MessageFiles.h"
#include "editor/files/ModbusAdrFile.h"
#include "editor/files/ProjectFile.h"
#include "editor/files/VarDefFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// A device file in memory that outlives its sink, as a file outlives the writer.
class KeptSink : public platform::LineSink {
public:
    explicit KeptSink(std::string* committed) : committed_(committed) {}
    void WriteLine(std::string_view text) override {
        bytes_ += text;
        bytes_ += "\r\n";
    }
    void Commit() override { *committed_ = bytes_; }

private:
    std::string* committed_;
    std::string bytes_;
};

template <typename Read>
void ReadIfThere(const std::map<std::string, std::string>& files, const char* name, Read read) {
    auto it = files.find(name);
    if (it == files.end()) return;
    platform::MemoryLineSource source(it->second);
    try {
        read(source);
    } catch (const std::exception&) {
        // The reader's message case; the load goes on.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MsgResult::OK; });
        return true;
    }();
    (void)quiet;
    ResetModbusAddresses();
    ResetVariables();
    ResetMessages();
    std::map<std::string, std::string> files;
    platform::MemoryLineSource source(std::string(reinterpret_cast<const char*>(data), size));
    auto failure = SplitProjectLines(source, [&files](const std::string& name) {
        return std::make_unique<KeptSink>(&files[name]);
    });
    if (failure) std::abort();  // memory neither fails to read nor to write
    for (const auto& [name, bytes] : files)
        if (bytes.size() > 2 * size + 2) std::abort();

    ReadIfThere(files, kLoaderModbusAdrName, ReadModbusAdrLines);
    ReadIfThere(files, kLoaderVarDefName, ReadVarDefLines);
    ReadIfThere(files, kLoaderStdMsgName,
                [](platform::LineSource& s) { ReadMessageLines(s, Model::StdMsgs.data(), kStdMsgCount); });
    ReadIfThere(files, kLoaderAltMsgName,
                [](platform::LineSource& s) { ReadMessageLines(s, Model::AltMsgs.data(), kAltMsgCount); });

    platform::MemoryLineSink sink;
    try {
        WriteProjectLines(sink);
    } catch (const std::exception&) {
        // A start address too large for the last variable addresses.
    }
    return 0;
}

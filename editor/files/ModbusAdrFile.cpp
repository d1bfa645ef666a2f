/*
 * Stores three Modbus start addresses as keyed lines, reads them back, and writes a playlist that
 * does not depend on the model. The line functions work on any sink or source, which lets the
 * project file reuse the address writer; the path functions add the file handling. Reading also
 * derives the fourth address, Model::StdMsgAddr, from the alert address.
 */
#include "editor/files/ModbusAdrFile.h"

#include "editor/files/FileAccess.h"
#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"

using editor_files::StartsWithKeyword;

namespace {

// The number after a key and the one character that follows it, whatever that is.
std::int32_t ValueAfterKey(std::string line, std::size_t keyLength) {
    // TextFrom counts characters from 1: for "AnalogInput    30" the key length 11 gives 13, past
    // the key and one blank.
    return editor_files::ValueToInt32(platform::TrimBlanks(editor_files::TextFrom(std::move(line), keyLength + 2)));
}

}  // namespace

void WriteModbusAdrLines(platform::LineSink& sink) {
    sink.WriteLine("AnalogInput    " + NumberText(Model::AIAddr));
    sink.WriteLine("DigitalInput   " + NumberText(Model::DIAddr));
    sink.WriteLine("AlertMessage   " + NumberText(Model::AltMsgAddr));
}

void ReadModbusAdrLines(platform::LineSource& source) {
    while (auto read = source.ReadLine()) {
        std::string line = platform::TrimBlanks(std::move(*read));
        if (StartsWithKeyword(line, "ANALOGINPUT")) {
            Model::AIAddr = ValueAfterKey(std::move(line), 11);
        } else if (StartsWithKeyword(line, "DIGITALINPUT")) {
            Model::DIAddr = ValueAfterKey(std::move(line), 12);
        } else if (StartsWithKeyword(line, "ALERTMESSAGE")) {
            Model::AltMsgAddr = ValueAfterKey(std::move(line), 12);
            // An alert address of 100 puts the regular messages at 120.
            Model::StdMsgAddr = editor_files::AddInt32(Model::AltMsgAddr, kAltMsgCount);
        }
    }
}

void WritePlaylistLines(platform::LineSink& sink) {
    for (int n = 1; n <= kStdMsgCount; ++n) sink.WriteLine("DISPMSG STDMSG" + std::to_string(n));
}

void WriteModbusAdrFile(const std::string& path) { editor_files::WriteDeviceFile(path, WriteModbusAdrLines); }

void ReadModbusAdrFile(const std::string& path) {
    // Runs first so that a key absent from the file leaves the default instead of the address held
    // before.
    ResetModbusAddresses();
    // This reader closes its file before it shows its message.
    editor_files::ReadDeviceFile(path, ReadModbusAdrLines, editor_files::CloseOnFailure::BeforeMessage);
}

void WritePlaylistFile(const std::string& path) { editor_files::WriteDeviceFile(path, WritePlaylistLines); }

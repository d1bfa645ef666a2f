#include "editor/files/MessageFiles.h"

#include "editor/files/FileAccess.h"
#include "editor/model/ProjectModel.h"

using editor_files::StartsWithKeyword;

void WriteMessageLines(platform::LineSink& sink, const std::string& identifierPrefix, const std::string* messages,
                       int count) {
    for (int k = 0; k < count; ++k) {
        sink.WriteLine("DEFMSG " + identifierPrefix + std::to_string(k + 1));
        // The text's own CR LF separators make it several lines; they are written unchanged.
        sink.WriteLine(messages[k].empty() ? std::string(kClearScript) : messages[k]);
        sink.WriteLine("ENDMSG");
    }
}

void ReadMessageLines(platform::LineSource& source, std::string* messages, int limit) {
    // Whether a block is open: its header carried a name (which is not used otherwise).
    bool inBlock = false;
    editor_files::LineBuffer collected;
    // The entry that the collected lines moved to when they were stored, -1 before: a second
    // "ENDMSG" copies them from there.
    int storedIn = -1;
    int counter = 0;
    while (counter < limit) {
        auto read = source.ReadLine();
        if (!read) break;
        std::string line = platform::TrimBlanks(std::move(*read));
        if (StartsWithKeyword(line, "DEFMSG")) {
            // The name is the text from the eighth character on, without blanks around it.
            inBlock = line.find_first_not_of(' ', 7) != std::string::npos;
            collected.Clear();
            storedIn = -1;
        } else if (StartsWithKeyword(line, "ENDMSG") && (storedIn >= 0 || !collected.Empty())) {
            // The collected lines stay until the next "DEFMSG": a second "ENDMSG" stores them
            // once more.
            if (storedIn < 0) {
                messages[counter] = collected.TakeJoined();
                storedIn = counter;
            } else {
                messages[counter] = messages[storedIn];
            }
            inBlock = false;
            ++counter;
        } else if (inBlock) {
            collected.Append(std::move(line));
        }
    }
}

void WriteStdMsgFile(const std::string& path) {
    editor_files::WriteDeviceFile(path, [](platform::LineSink& sink) {
        WriteMessageLines(sink, "STDMSG", Model::StdMsgs.data(), kStdMsgCount);
    });
}

void WriteAltMsgFile(const std::string& path) {
    editor_files::WriteDeviceFile(path, [](platform::LineSink& sink) {
        WriteMessageLines(sink, "ALTMSG", Model::AltMsgs.data(), kAltMsgCount);
    });
}

void ReadStdMsgFile(const std::string& path) {
    editor_files::ReadDeviceFile(path, [](platform::LineSource& source) {
        ReadMessageLines(source, Model::StdMsgs.data(), kStdMsgCount);
    });
}

void ReadAltMsgFile(const std::string& path) {
    editor_files::ReadDeviceFile(path, [](platform::LineSource& source) {
        ReadMessageLines(source, Model::AltMsgs.data(), kAltMsgCount);
    });
}

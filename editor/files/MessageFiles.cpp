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
    std::string blockName;
    // The collected lines, already joined by CR LF: a block of many short lines then costs
    // no more memory than the file itself.
    std::string collected;
    bool anyCollected = false;
    int counter = 0;
    while (counter < limit) {
        auto read = source.ReadLine();
        if (!read) break;
        const std::string line = platform::TrimBlanks(*read);
        if (StartsWithKeyword(line, "DEFMSG")) {
            blockName = platform::TrimBlanks(editor_files::TextFrom(line, 8));
            collected.clear();
            anyCollected = false;
        } else if (StartsWithKeyword(line, "ENDMSG") && anyCollected) {
            // The collected lines stay: a second "ENDMSG" stores them once more.
            messages[counter] = collected;
            blockName.clear();
            ++counter;
        } else if (!blockName.empty()) {
            if (anyCollected) collected += "\r\n";
            collected += line;
            anyCollected = true;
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

#include "editor/files/ProjectFile.h"

#include "editor/files/FileAccess.h"
#include "editor/files/MessageFiles.h"
#include "editor/files/ModbusAdrFile.h"
#include "editor/files/VarDefFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"

#include <iterator>
#include <new>
#include <string_view>
#include <utility>

// The case differs from names used when saving, such as "modbus.adr"; files are looked up without
// regard to case, so both spellings reach the same existing file.
const char* const kLoaderModbusAdrName = "Modbus.adr";
const char* const kLoaderVarDefName = "qdtVar.def";
const char* const kLoaderStdMsgName = "StdMsg.qdt";
const char* const kLoaderAltMsgName = "AltMsg.qdt";

namespace {

constexpr std::string_view kConfigHeader = "[CONFIG]";

struct SectionHeader {
    std::string_view header;
    const char* const* deviceFileName;
};

// A header must be upper-case, because the upper-cased line is compared with it, and no longer
// than kLongestHeader: "[MODBUS.ADR]" has exactly 12 characters.
const SectionHeader kDeviceSections[] = {
    {"[MODBUS.ADR]", &kLoaderModbusAdrName},
    {"[QDTVAR.DEF]", &kLoaderVarDefName},
    {"[STDMSG.QDT]", &kLoaderStdMsgName},
    {"[ALTMSG.QDT]", &kLoaderAltMsgName},
};

}  // namespace

void WriteProjectLines(platform::LineSink& sink) {
    sink.WriteLine(kConfigHeader);
    sink.WriteLine("SerialPort   " + Model::SerialPortName);
    sink.WriteLine("IP   " + Model::SystemIP);
    sink.WriteLine("[MODBUS.ADR]");
    WriteModbusAdrLines(sink);
    sink.WriteLine("[STDMSG.QDT]");
    WriteMessageLines(sink, "STDMSG", Model::StdMsgs.data(), kStdMsgCount);
    sink.WriteLine("[ALTMSG.QDT]");
    WriteMessageLines(sink, "ALTMSG", Model::AltMsgs.data(), kAltMsgCount);
    sink.WriteLine("[QDTVAR.DEF]");
    WriteVarDefLines(sink, true);
}

namespace {

// True when the line is the header (in upper case) without regard to case; compared in
// place, as every line of the file meets this test.
bool IsHeader(std::string_view line, std::string_view header) {
    return line.size() == header.size() && editor_files::StartsWithKeyword(line, header);
}

// A device file of the split: created at its section's first header, written once at the
// end with the lines of its last finished section.
struct SplitDeviceFile {
    const SectionHeader* section = nullptr;
    std::unique_ptr<platform::LineSink> sink;
    editor_files::LineBuffer finished;  // the lines of the last finished section
    int finishedOrder = 0;              // 0 while no section of this file has ended
};

}  // namespace

std::optional<ProjectSplitFailure> SplitProjectLines(platform::LineSource& source,
                                                     const DeviceFileCreator& createDeviceFile) {
    using Kind = ProjectSplitFailure::Kind;
    // Every header replaces its device file, so only the last section of each counts. The
    // sections are collected and each file is replaced once, which keeps the cost of a
    // file of many headers in step with its size.
    SplitDeviceFile files[std::size(kDeviceSections)];
    for (std::size_t i = 0; i < std::size(kDeviceSections); ++i) files[i].section = &kDeviceSections[i];
    SplitDeviceFile* current = nullptr;
    editor_files::LineBuffer currentLines;  // the section in progress
    int sectionsFinished = 0;
    bool inConfig = false;

    auto finishCurrent = [&] {
        if (!current) return;
        std::swap(current->finished, currentLines);
        current->finishedOrder = ++sectionsFinished;
        currentLines.Clear();
        current = nullptr;
    };
    // Replaces the files of the finished sections, in the order in which their sections
    // ended; a section still in progress is dropped.
    auto commitFinished = [&]() -> std::optional<ProjectSplitFailure> {
        currentLines.Clear();
        // No allocation here: this also runs when memory has run out.
        SplitDeviceFile* finished[std::size(kDeviceSections)];
        std::size_t count = 0;
        for (auto& file : files)
            if (file.finishedOrder > 0) finished[count++] = &file;
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && finished[j - 1]->finishedOrder > finished[j]->finishedOrder; --j)
                std::swap(finished[j - 1], finished[j]);
        for (std::size_t i = 0; i < count; ++i) {
            SplitDeviceFile* file = finished[i];
            try {
                file->finished.ForEachLine([&file](std::string_view line) { file->sink->WriteLine(line); });
                file->sink->Commit();
            } catch (const std::bad_alloc&) {
                return ProjectSplitFailure{Kind::ReadingProjectFile, std::string()};
            } catch (const std::exception&) {
                return ProjectSplitFailure{Kind::WritingDeviceFile, *file->section->deviceFileName};
            }
            file->sink.reset();
            file->finished.Clear();
        }
        return std::nullopt;
    };

    try {
        for (;;) {
            std::optional<std::string> read;
            try {
                read = source.ReadLine();
            } catch (const std::exception&) {
                if (auto failure = commitFinished()) return failure;
                return ProjectSplitFailure{Kind::ReadingProjectFile, std::string()};
            }
            if (!read) break;
            std::string line = platform::TrimBlanks(std::move(*read));

            // Every header begins with a bracket.
            if (!line.empty() && line[0] == '[') {
                if (IsHeader(line, kConfigHeader)) {
                    // A device file in progress stays open but receives no further line.
                    inConfig = true;
                    continue;
                }
                SplitDeviceFile* header = nullptr;
                for (auto& file : files)
                    if (IsHeader(line, file.section->header)) header = &file;
                if (header) {
                    inConfig = false;
                    finishCurrent();
                    if (!header->sink) {
                        header->sink = createDeviceFile(*header->section->deviceFileName);
                        if (!header->sink) {
                            if (auto failure = commitFinished()) return failure;
                            return ProjectSplitFailure{Kind::CreatingDeviceFile, *header->section->deviceFileName};
                        }
                    }
                    current = header;
                    continue;
                }
            }
            if (inConfig) {
                // Prefixes, SerialPort first; a later line with the same key replaces the value.
                if (editor_files::StartsWithKeyword(line, "SERIALPORT"))
                    Model::SerialPortName = editor_files::TrimLeadingBlanks(editor_files::TextFrom(std::move(line), 12));
                else if (editor_files::StartsWithKeyword(line, "IP"))
                    Model::SystemIP = editor_files::TrimLeadingBlanks(editor_files::TextFrom(std::move(line), 4));
                continue;
            }
            if (line.empty() || !current) continue;
            currentLines.Append(std::move(line));
        }
    } catch (const std::bad_alloc&) {
        // A project file too large for the memory left fails as one that cannot be read;
        // the section in progress is let go before the finished ones are written.
        if (auto failure = commitFinished()) return failure;
        return ProjectSplitFailure{Kind::ReadingProjectFile, std::string()};
    }
    finishCurrent();
    return commitFinished();
}

bool SaveProjectFile(const std::string& folder, const std::string& name) {
    const std::string path = ProjectFilePath(folder, name + ".tpj");
    auto sink = editor_files::CreateForWriting(path);
    if (!sink) {
        platform::ShowMessageBox("unable to open " + path, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return false;
    }
    try {
        WriteProjectLines(*sink);
        sink->Commit();
    } catch (const std::exception& failure) {
        // Dropping the uncommitted sink leaves the previous project file as it was.
        sink.reset();
        platform::ShowMessageBox(failure.what());
        return false;
    }
    sink.reset();

    // The project file is already in place here. A device file that cannot be written shows its
    // own message but changes neither the result nor the cleared modified mark.
    WriteModbusAdrFile(ProjectFilePath(folder, "modbus.adr"));
    WriteStdMsgFile(ProjectFilePath(folder, "stdmsg.qdt"));
    WriteAltMsgFile(ProjectFilePath(folder, "altmsg.qdt"));
    WriteVarDefFile(ProjectFilePath(folder, "qdtvar.def"));
    WritePlaylistFile(ProjectFilePath(folder, "default.pls"));
    SetModified(false);
    return true;
}

bool SaveCurrentProject() { return SaveProjectFile(Model::ProjectDir, Model::ProjectName); }

namespace {

// What the open writes and reads once the project file has been split.
struct OpenedFiles {
    std::string playlist, modbusAdr, varDef, stdMsg, altMsg;
};

// Splits the project file at path into the device files of its folder: the files to write
// and read then, or nothing after its message. Throws std::bad_alloc when memory runs out
// outside the split's own handling, the sinks and the project file closed on the way out.
std::optional<OpenedFiles> SplitProjectFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        platform::ShowMessageBox("Unable to open " + path, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return std::nullopt;
    }
    const std::string folder = path.substr(0, slash);
    // Named before the split, so that once the device files have been replaced the open has
    // only the readers and the writer left, which handle their own failures.
    OpenedFiles files{ProjectFilePath(folder, "default.pls"), ProjectFilePath(folder, "Modbus.adr"),
                      ProjectFilePath(folder, "qdtvar.def"), ProjectFilePath(folder, "stdmsg.qdt"),
                      ProjectFilePath(folder, "altmsg.qdt")};

    auto source = editor_files::OpenForReading(path);
    if (!source) {
        platform::ShowMessageBox("Unable to open " + path, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return std::nullopt;
    }
    auto failure = SplitProjectLines(*source, [&folder](const std::string& fileName) {
        return editor_files::CreateForWriting(ProjectFilePath(folder, fileName));
    });
    source.reset();
    if (failure) {
        const std::string devicePath = ProjectFilePath(folder, failure->deviceFileName);
        std::string text;
        switch (failure->kind) {
        case ProjectSplitFailure::Kind::ReadingProjectFile:
            text = "exception ooccured when reading data from " + path;
            break;
        case ProjectSplitFailure::Kind::CreatingDeviceFile:
            text = "Unable to open " + devicePath;
            break;
        case ProjectSplitFailure::Kind::WritingDeviceFile:
            text = "exception ooccured when writing data to " + devicePath;
            break;
        }
        platform::ShowMessageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return std::nullopt;
    }
    return files;
}

}  // namespace

bool LoadProjectFile(const std::string& path) {
    std::optional<OpenedFiles> files;
    try {
        files = SplitProjectFile(path);
    } catch (const std::bad_alloc&) {
        // Out of memory before or around the split: a project file that could not be read.
        editor_files::ShowFailureMessage("exception ooccured when reading data from ", path,
                                         platform::MsgIcon::Exclamation);
        return false;
    }
    if (!files) return false;

    // The project file has been read: from here on a failure, running out of memory included,
    // is that of one device file, which its writer or reader reports, and the open stands.
    WritePlaylistFile(files->playlist);
    // The start addresses first: the variables are placed by them.
    ReadModbusAdrFile(files->modbusAdr);
    ReadVarDefFile(files->varDef);
    ReadStdMsgFile(files->stdMsg);
    ReadAltMsgFile(files->altMsg);
    return true;
}

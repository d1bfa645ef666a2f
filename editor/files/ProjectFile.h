#pragma once
// The project file "<name>.tpj": the master copy of a project. Five sections, "[CONFIG]"
// (serial port and device address), then "[MODBUS.ADR]", "[STDMSG.QDT]", "[ALTMSG.QDT]" and
// "[QDTVAR.DEF]" with the lines of the device files of those names. Saving writes it and then
// the five device files; opening splits it back into the device files of its folder,
// rewrites the playlist and reads four device files into the model.

#include "platform/TextFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The names under which the loader creates the device files of the four sections.
extern const char* const kLoaderModbusAdrName;  // "Modbus.adr"
extern const char* const kLoaderVarDefName;     // "qdtVar.def"
extern const char* const kLoaderStdMsgName;     // "StdMsg.qdt"
extern const char* const kLoaderAltMsgName;     // "AltMsg.qdt"

// Writes the five sections from the model. Throws (with a description of the failure) when
// the sink fails or a variable's address does not fit 32 bits.
void WriteProjectLines(platform::LineSink& sink);

// Where splitting a project file failed.
struct ProjectSplitFailure {
    enum class Kind { ReadingProjectFile, CreatingDeviceFile, WritingDeviceFile };
    Kind kind;
    std::string deviceFileName;  // the loader's name of the device file concerned, if any
};

// Creates the sink of a device file by its name (one of the loader's names above); nullptr
// when it cannot be created.
using DeviceFileCreator = std::function<std::unique_ptr<platform::LineSink>(const std::string& fileName)>;

// Splits a project file: the [CONFIG] values go into Model::SerialPortName and
// Model::SystemIP, each other section's non-empty lines, trimmed, into a device file. The
// first header of a section creates its file; the lines of the section's last occurrence
// replace it once the project file has been read. On a failure the files of the sections
// that had ended are still replaced; the section in progress is dropped. Running out of
// memory, while a device file is written too, is a failure to read the project file.
std::optional<ProjectSplitFailure> SplitProjectLines(platform::LineSource& source,
                                                     const DeviceFileCreator& createDeviceFile);

// Writes the project file folder/name.tpj, then the five device files into folder, then
// clears Modified. False (after its message) when the project file could not be written;
// the previous project file is then left as it was.
bool SaveProjectFile(const std::string& folder, const std::string& name);
// SaveProjectFile with Model::ProjectDir and Model::ProjectName.
bool SaveCurrentProject();
// Splits the project file at path into the device files of its folder, rewrites
// default.pls there and reads modbus.adr, qdtvar.def, stdmsg.qdt and altmsg.qdt into the
// model. True once the project file has been split, whatever the readers report; False
// (after its message) when the project file or a device file could not be read or written.
// Does not reset the model and does not set ProjectDir, ProjectName or Modified. Throws
// nothing: running out of memory before the split has ended fails the open as a project file
// that cannot be read; after it, it fails the device file concerned as its writer or reader
// reports any failure.
bool LoadProjectFile(const std::string& path);

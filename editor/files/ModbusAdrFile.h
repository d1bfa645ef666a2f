#pragma once
// The start-address file "modbus.adr" (three of the four Modbus start addresses; the
// regular messages always follow the 20 emergency-message coils) and the playlist
// "default.pls" (the 40 regular messages in order, the same for every project).

#include "platform/TextFile.h"

#include <string>

// Writes the three lines from Model::AIAddr, Model::DIAddr and Model::AltMsgAddr.
void WriteModbusAdrLines(platform::LineSink& sink);

// Reads the file's keys into Model::AIAddr, Model::DIAddr and Model::AltMsgAddr, and sets
// Model::StdMsgAddr behind the emergency messages. Does not reset the addresses first.
// Throws when the source fails or a value does not fit 32 bits; addresses set before keep
// their new values.
void ReadModbusAdrLines(platform::LineSource& source);

// Writes the 40 lines "DISPMSG STDMSG1" to "DISPMSG STDMSG40".
void WritePlaylistLines(platform::LineSink& sink);

// The files. The reader first resets the four start addresses to their defaults. Failures
// are shown in message boxes; the callers go on.
void WriteModbusAdrFile(const std::string& path);
void ReadModbusAdrFile(const std::string& path);
void WritePlaylistFile(const std::string& path);

#pragma once
// The message files "stdmsg.qdt" (the 40 regular messages) and "altmsg.qdt" (the 20
// emergency messages): one block per message, a header "DEFMSG STDMSG<n>" or
// "DEFMSG ALTMSG<n>", the lines of the message ("CLEAR" for an empty text) and "ENDMSG".

#include "platform/TextFile.h"

#include <string>

// Writes the blocks of count messages, labelled identifierPrefix ("STDMSG", "ALTMSG")
// followed by 1 to count.
void WriteMessageLines(platform::LineSink& sink, const std::string& identifierPrefix, const std::string* messages,
                       int count);

// Reads blocks into messages[0], messages[1], ... in file order, at most limit of them; the
// labels play no part. An entry that no block fills keeps what it held. Throws when the
// source fails; entries filled before keep their new text.
void ReadMessageLines(platform::LineSource& source, std::string* messages, int limit);

// The files, from and into Model::StdMsgs and Model::AltMsgs. Failures are shown in
// message boxes; the callers go on.
void WriteStdMsgFile(const std::string& path);
void WriteAltMsgFile(const std::string& path);
void ReadStdMsgFile(const std::string& path);
void ReadAltMsgFile(const std::string& path);

#pragma once
// The variable definitions file "qdtvar.def": a block of seven lines for each of the 64
// float and then the 32 boolean variables, each with the variable's Modbus address, which
// decides on reading which variable receives the block.

#include "platform/TextFile.h"

#include <string>

// Writes the 96 blocks from Model::RegVars, Model::CoilVars, Model::AIAddr and
// Model::DIAddr. The project file carries the same blocks with one empty line before each
// boolean block's "ENDVAR" (blankLineInBooleanBlocks). Throws when an address does not fit
// 32 bits.
void WriteVarDefLines(platform::LineSink& sink, bool blankLineInBooleanBlocks = false);

// Places the file's blocks into Model::RegVars and Model::CoilVars by their addresses
// (Model::AIAddr and Model::DIAddr must hold the file's start addresses). Does not reset the
// variables first. Throws when the source fails or an address does not fit 32 bits; blocks
// placed before keep their values.
void ReadVarDefLines(platform::LineSource& source);

// The file. The reader first resets all 96 variables to their defaults. Failures are shown
// in message boxes; the callers go on.
void WriteVarDefFile(const std::string& path);
void ReadVarDefFile(const std::string& path);

/*
 * Writes the float and boolean variables as text blocks and reads such blocks back into the model.
 * The writer derives each address from the start address and the variable's index; the reader
 * reverses this, so the address and type pick the variable, and the block's name is not stored.
 * Lines are gathered in one BlockState and reach the model only at "ENDVAR". Both directions
 * depend on Model::AIAddr and Model::DIAddr, which must be set before reading.
 */
#include "editor/files/VarDefFile.h"

#include "editor/files/FileAccess.h"
#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"

using editor_files::AddInt32;
using editor_files::AsciiUpper;

void WriteVarDefLines(platform::LineSink& sink, bool blankLineInBooleanBlocks) {
    for (int i = 0; i < kRegVarCount; ++i) {
        const VarDef& var = Model::RegVars[i];
        sink.WriteLine("DEFVAR RegVar" + NumberText(i + 1));
        sink.WriteLine("    type      float");
        // Each float takes two addresses: with AIAddr 100, RegVar3 (i = 2) is written at 104.
        sink.WriteLine("    address   " + NumberText(AddInt32(Model::AIAddr, 2 * static_cast<std::int64_t>(i))));
        sink.WriteLine("    default   " + var.DefValue);
        sink.WriteLine("    width     " + var.Param1);
        sink.WriteLine("    precision " + var.Param2);
        sink.WriteLine("ENDVAR");
    }
    for (int i = 0; i < kCoilVarCount; ++i) {
        const VarDef& var = Model::CoilVars[i];
        sink.WriteLine("DEFVAR CoilVar" + NumberText(i + 1));
        sink.WriteLine("    type      bit");
        sink.WriteLine("    address   " + NumberText(AddInt32(Model::DIAddr, i)));
        sink.WriteLine("    default   " + var.DefValue);
        sink.WriteLine("    ON        \"" + var.Param1 + "\"");
        sink.WriteLine("    OFF       \"" + var.Param2 + "\"");
        // The reader skips this line, since it holds no key.
        if (blankLineInBooleanBlocks) sink.WriteLine("");
        sink.WriteLine("ENDVAR");
    }
}

namespace {

// What has been read of the block in progress.
struct BlockState {
    // Not empty exactly while a block is open; "ENDVAR" counts only then.
    std::string name;
    std::string type;
    std::string address;
    std::string defaultValue;
    std::string width;
    std::string precision;
    std::string onText;
    std::string offText;
};

// Moves the block's texts into the variable it names; the block is not placed again before
// the next "DEFVAR" fills it anew.
void PlaceBlock(BlockState& block) {
    const std::string type = AsciiUpper(block.type);
    if (block.address.empty()) return;
    if (type == "FLOAT") {
        std::string defaultValue = block.defaultValue.empty() ? "0.0" : std::move(block.defaultValue);
        // With AIAddr 100, address 104 gives offset 4 and slot 2. Odd offsets round to even: 105
        // (2.5) also gives slot 2, but 107 (3.5) gives slot 4.
        const std::int32_t offset = AddInt32(editor_files::ValueToInt32(block.address), -std::int64_t(Model::AIAddr));
        // An offset of 32 bits halves into range; a half goes to the even slot.
        const std::int32_t slot = *RoundToInt32(offset / 2.0);
        // A block outside the table is dropped without a message, and reading goes on.
        if (slot < 0 || slot >= kRegVarCount) return;
        VarDef& var = Model::RegVars[slot];
        // A later block with the same slot replaces these texts; the variable's Name stays
        // untouched.
        var.DefValue = std::move(defaultValue);
        var.Param1 = std::move(block.width);
        var.Param2 = std::move(block.precision);
    } else if (type == "BIT") {
        std::string defaultValue = block.defaultValue.empty() ? "0" : std::move(block.defaultValue);
        // Booleans take one address each, so the offset is the slot itself.
        const std::int32_t slot = AddInt32(editor_files::ValueToInt32(block.address), -std::int64_t(Model::DIAddr));
        if (slot < 0 || slot >= kCoilVarCount) return;
        VarDef& var = Model::CoilVars[slot];
        var.DefValue = std::move(defaultValue);
        var.Param1 = std::move(block.onText);
        var.Param2 = std::move(block.offText);
    }
}

}  // namespace

void ReadVarDefLines(platform::LineSource& source) {
    BlockState block;
    // The longest key read; a line with a longer first word is skipped.
    constexpr std::size_t kLongestKey = 9;
    while (auto read = source.ReadLine()) {
        std::string line = platform::TrimBlanks(std::move(*read));
        if (!block.name.empty() && line.size() == 6 && AsciiUpper(line) == "ENDVAR") {
            PlaceBlock(block);
            // Closes the block: a repeated "ENDVAR" places nothing, and keys outside a block are
            // wiped by the next "DEFVAR".
            block.name.clear();
            continue;
        }
        const std::size_t blank = line.find(' ');
        // Trimming leaves a key without a value with no blank, so it is skipped here. A default
        // written as empty therefore comes back as "0.0" or "0", and an empty width as "7".
        if (blank == std::string::npos || blank > kLongestKey) continue;
        const std::string key = AsciiUpper(line.substr(0, blank));
        // The value takes the line's own buffer.
        line.erase(0, blank + 1);
        std::string value = platform::TrimBlanks(std::move(line));
        if (value.empty()) continue;
        if (key == "DEFVAR") {
            // Starts from empty texts so that nothing carries over from an earlier block,
            // including one that never reached its "ENDVAR".
            block = BlockState{};
            block.name = std::move(value);
            block.width = "7";
            block.precision = "3";
        } else if (key == "DEFAULT") {
            block.defaultValue = std::move(value);
        } else if (key == "TYPE") {
            block.type = std::move(value);
        } else if (key == "ADDRESS") {
            block.address = std::move(value);
        } else if (key == "WIDTH") {
            block.width = std::move(value);
        } else if (key == "PRECISION") {
            block.precision = std::move(value);
        } else if (key == "ON" || key == "OFF") {
            // The value stands between quotes, which are dropped without looking at them.
            if (value.size() < 3) continue;
            // Takes one character off each end, so "\"Open\"" becomes "Open"; an empty pair of
            // quotes was skipped above and leaves the text empty.
            value.pop_back();
            value.erase(0, 1);
            (key == "ON" ? block.onText : block.offText) = std::move(value);
        }
    }
}

void WriteVarDefFile(const std::string& path) {
    editor_files::WriteDeviceFile(path, [](platform::LineSink& sink) { WriteVarDefLines(sink); });
}

void ReadVarDefFile(const std::string& path) {
    // Variables that no block reaches thus hold defaults, not earlier values.
    ResetVariables();
    editor_files::ReadDeviceFile(path, ReadVarDefLines);
}

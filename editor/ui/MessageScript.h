#pragma once
// One page of a message script, composed from the message wizard's choices, and the
// wizard's reading of the variable placeholders in its text box. Both are plain functions
// of 8-bit Latin-1 texts and list positions, free of widgets.

#include <array>
#include <cstdint>
#include <string>

// The line end between the lines of a script.
extern const char* const kScriptLineEnd;  // CR LF

// Field positions of the four variable slots: 0-based character positions in the shown
// text, -1 for a slot without a field.
using VariablePositions = std::array<std::int16_t, 4>;

constexpr int kVariableSlots = 4;

// Colour list texts and variable list text of one variable slot.
struct VariableSlotChoice {
    std::string name = "CoilVar1";
    std::string foreground = "RED";
    std::string background = "BLACK";
};

// Everything the composer reads, as the wizard's controls hold it. The defaults are the
// wizard's own initial choices. Positions are 0-based positions in the wizard's lists.
struct WizardChoices {
    bool textMode = true;         // "Text" selected; otherwise bitmap mode
    bool textPresent = false;     // the text box is not empty
    std::string plainText;        // the text with its fields as blanks
    VariablePositions varPos{{-1, -1, -1, -1}};
    std::string path;             // the bitmap path box
    int fontPosition = 1;         // 0 "5x7", otherwise "8x15"
    std::string foreground = "RED";
    std::string background = "BLACK";
    std::array<VariableSlotChoice, kVariableSlots> variables{};
    int inEffectPosition = 1;     // NONE, GO-LEFT, GO-RIGHT, GO-UP, GO-DOWN, FADE
    int inSpeedPosition = 1;      // Low, Medium, High
    int showEffectPosition = 0;   // STILL, BLINK
    int delayPosition = 0;        // 1 to 10 seconds
    int outEffectPosition = 1;
    int outSpeedPosition = 1;
};

// Composes one page: "CLEAR", the content line, the variable lines, the effect lines,
// joined by CR LF and without a line end after the last line. An empty content (no text in
// text mode, no path in bitmap mode) gives "CLEAR" and CR LF alone.
std::string ComposeScript(const WizardChoices& choices);

// The bitmap's name as an IMG line carries it: the part of the path after its last "/" or
// "\"; a path with neither is the name itself.
std::string BitmapFileName(const std::string& path);

// The text box's content read for its placeholders: "%", optional decimal digits (the
// width; none or 0 give 1), and the first lower-case "v" after it.
struct PlaceholderResult {
    std::string plainText;  // every field as blanks, placeholders after the fourth removed
    VariablePositions varPos{{-1, -1, -1, -1}};
    int rows = 0;           // variable slots with a field: rows 0 to rows - 1 are available
};

// Positions and widths are 16-bit, and a field's x is its position times up to 8: a
// placeholder whose field would end beyond character 32767, or whose x would pass 32767,
// is refused and stays in the text as it was typed.
constexpr int kMaxFieldEnd = 32767;
constexpr int kMaxFieldX = 32767;
constexpr int kWidestCell = 8;

PlaceholderResult ParsePlaceholders(const std::string& text);

#include "editor/ui/MessageScript.h"

#include "editor/model/Numbers.h"

const char* const kScriptLineEnd = "\r\n";

namespace {

// The speed that follows an effect literal, by position in the speed list.
const char* SpeedText(int speedPosition) {
    switch (speedPosition) {
    case 0: return "100";  // Low
    case 1: return "50";   // Medium
    default: return "25";  // High
    }
}

// The literal of a moving or fading effect, ending with its blank; nullptr for NONE.
const char* EffectLiteral(int effectPosition, bool entering) {
    switch (effectPosition) {
    case 1: return entering ? "IN GO-LEFT 1 " : "OUT GO-LEFT 1 ";
    case 2: return entering ? "IN GO-RIGHT 1 " : "OUT GO-RIGHT 1 ";
    case 3: return entering ? "IN GO-UP 1 " : "OUT GO-UP 1 ";
    case 4: return entering ? "IN GO-DOWN 1 " : "OUT GO-DOWN 1 ";
    case 5: return entering ? "IN FADE " : "OUT FADE ";
    default: return nullptr;
    }
}

void AppendEffect(std::string& page, int effectPosition, int speedPosition, bool entering) {
    const char* literal = EffectLiteral(effectPosition, entering);
    if (literal == nullptr) return;
    page += kScriptLineEnd;
    page += literal;
    page += SpeedText(speedPosition);
}

void AppendVariableLine(std::string& page, const VariableSlotChoice& slot, int position, bool smallFont) {
    const long x = static_cast<long>(position) * (smallFont ? 6 : 8);
    const char* y = smallFont ? " 5 " : " 0 ";
    page += kScriptLineEnd;
    if (slot.name == "TIME" || slot.name == "DATE") {
        page += slot.name;
        if (smallFont) page += "S";
        page += " ";
        page += std::to_string(x);
        page += y;
        page += slot.foreground + " " + slot.background + " ";
    } else {
        page += smallFont ? "DISPVARS " : "DISPVAR ";
        page += std::to_string(x);
        page += y;
        page += slot.foreground + " " + slot.background + " " + slot.name;
    }
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string BitmapFileName(const std::string& path) {
    const std::string::size_type lastSeparator = path.find_last_of("/\\");
    if (lastSeparator == std::string::npos) return path;
    return path.substr(lastSeparator + 1);
}

std::string ComposeScript(const WizardChoices& choices) {
    std::string page = "CLEAR";
    page += kScriptLineEnd;
    const bool smallFont = choices.fontPosition == 0;

    if (choices.textMode) {
        if (!choices.textPresent) return page;
        page += smallFont ? "TEXTS 0 5 " : "TEXT 0 0 ";
        page += choices.foreground + " " + choices.background + " \"" + choices.plainText + "\"";
        for (int slot = 0; slot < kVariableSlots; ++slot) {
            if (choices.varPos[slot] < 0) continue;
            AppendVariableLine(page, choices.variables[slot], choices.varPos[slot], smallFont);
        }
    } else {
        if (choices.path.empty()) return page;
        page += "IMG 0 0 ";
        page += choices.foreground + " " + choices.background + " " + BitmapFileName(choices.path);
    }

    AppendEffect(page, choices.inEffectPosition, choices.inSpeedPosition, true);
    page += kScriptLineEnd;
    if (choices.showEffectPosition == 1) {
        page += "ACT BLINK 4 75";
        page += kScriptLineEnd;
        page += "ACT STILL 500";
    } else {
        page += "ACT STILL ";
        page += std::to_string((static_cast<long>(choices.delayPosition) + 1) * 1000);
    }
    AppendEffect(page, choices.outEffectPosition, choices.outSpeedPosition, false);
    return page;
}

PlaceholderResult ParsePlaceholders(const std::string& text) {
    // One pass over the text. Blanks written for a field and removed placeholders never
    // form or break another placeholder, so reading the typed text left to right finds the
    // same placeholders as searching the text while it is being rewritten.
    PlaceholderResult result;
    std::string& plain = result.plainText;
    plain.reserve(text.size());
    int count = 0;
    std::string::size_type i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            plain += text[i++];
            continue;
        }
        // The first "v" after the "%" ends a placeholder only when nothing but digits
        // stands between them.
        std::string::size_type end = i + 1;
        while (end < text.size() && IsAsciiDigit(text[end])) ++end;
        if (end >= text.size() || text[end] != 'v') {
            plain += text[i++];
            continue;
        }
        const std::string digits = text.substr(i + 1, end - i - 1);
        double width = digits.empty() ? 1.0 : TextToNumber(digits);
        if (width == 0.0) width = 1.0;

        if (count < kVariableSlots) {
            const double position = static_cast<double>(plain.size());
            const bool fits = position + width <= kMaxFieldEnd && position * kWidestCell <= kMaxFieldX;
            if (!fits) {
                plain += text[i++];
                continue;
            }
            result.varPos[count++] = static_cast<std::int16_t>(plain.size());
            plain.append(static_cast<std::string::size_type>(width), ' ');
        }
        // A placeholder beyond the fourth leaves nothing in the text.
        i = end + 1;
    }
    result.rows = count;
    return result;
}

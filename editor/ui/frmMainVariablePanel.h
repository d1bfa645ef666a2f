#pragma once
// The variable list panel's rules that need no widgets.

#include <cstdint>
#include <string>

// The Modbus address of variable index (from 0) of a list that starts at start and gives
// each variable step addresses, as plain decimal text. The sum is taken in 64 bits, so a
// start address near the 32-bit limit shows the address it leads to instead of wrapping.
std::string VariableAddressText(std::int32_t start, int step, int index);

class QDialog;

// The window form of the two variable editors: a fixed size, centred on the screen, with a
// close box and without minimise and maximise buttons. Call it once the dialog's layout is
// complete.
void FixVariableEditorWindow(QDialog* dialog);

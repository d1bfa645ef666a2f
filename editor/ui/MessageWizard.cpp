// Placeholder until the message wizard is written.
#include "editor/ui/MessageWizard.h"

std::string RunMessageWizard(QWidget*) { return std::string(); }

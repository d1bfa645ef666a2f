// Placeholder bodies until the project flows are written.
#include "editor/ui/DocMgrModule.h"

namespace {
QWidget* g_owner = nullptr;
}

void SetDialogOwner(QWidget* owner) { g_owner = owner; }
QWidget* DialogOwner() { return g_owner; }
void NewProjectWithPrompt() {}
void OpenProjectWithPrompt() {}
void NewProject() {}
void OpenProject() {}
void RunStartupChoice() {}
void SaveProjectAs() {}
void ShowAboutBox() {}

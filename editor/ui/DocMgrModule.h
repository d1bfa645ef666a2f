#pragma once
// The project flows: which project the editor holds. The main window's commands call these.

class QWidget;

// File > New and the toolbar's NEW: asks to save unsaved changes, then NewProject.
void NewProjectWithPrompt();
// File > Open and the toolbar's OPEN: asks to save unsaved changes, then OpenProject.
void OpenProjectWithPrompt();
// Resets the model and creates a project from the new-project dialog.
void NewProject();
// Resets the model and opens a project chosen in the open-project dialog.
void OpenProject();

// The main window's first activation: the start-up choice between new and open.
void RunStartupChoice();
// File > Save as: saves under a folder and name chosen in the file dialog.
void SaveProjectAs();
// Help > About: shows the About box modally over the main window.
void ShowAboutBox();

// The owner of the flows' dialogs: the main window, installed when it loads.
void SetDialogOwner(QWidget* owner);
QWidget* DialogOwner();

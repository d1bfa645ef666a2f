#pragma once
// The editor's real message boxes and file dialogs behind the dialogs seam of
// platform/Dialogs.h: QMessageBox and the non-native QFileDialog, over the active window.

#include "platform/Dialogs.h"

#include <QStringList>

// Installs the handlers; the program calls this once before its main window loads.
void InstallQtDialogs();

platform::MsgResult ShowQtMessageBox(const platform::MessageBoxRequest& request);
std::optional<std::string> ShowQtFileDialog(const platform::FileDialogRequest& request);

// The entries of an editor filter ("description|pattern|description|pattern...") as the
// dialog lists them: each description followed by its pattern in parentheses, for example
// "Tarvo Project(*tpj)|*.tpj" as "Tarvo Project(*tpj) (*.tpj)".
QStringList FileDialogNameFilters(const std::string& filter);

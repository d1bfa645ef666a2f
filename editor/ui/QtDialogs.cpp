/*
 * Turns the platform layer's message box and file dialog requests into Qt dialogs and turns the
 * outcome back into platform values. A message box request passes through an icon table and a
 * button table, and the clicked button is mapped back together with the requested button set. A
 * file request is copied setting by setting into a QFileDialog, whose answer is one path or
 * nothing. Captions and texts are converted as Latin-1, while folders and file names go through
 * QFile's own encoding. The functions keep no state between calls.
 */
#include "editor/ui/QtDialogs.h"

#include "editor/ui/Latin1Text.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The window a box belongs over: an open modal dialog, else the active window.
QWidget* BoxOwner() {
    // The modal dialog is asked for first so that a box raised from inside an open dialog is
    // placed over that dialog. With no active window either, the result is null and the box has no
    // parent.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// An icon value outside the listed ones ends at the same place as None and shows no icon.
QMessageBox::Icon IconFor(platform::MsgIcon icon) {
    switch (icon) {
    case platform::MsgIcon::Critical: return QMessageBox::Critical;
    case platform::MsgIcon::Question: return QMessageBox::Question;
    case platform::MsgIcon::Exclamation: return QMessageBox::Warning;
    case platform::MsgIcon::Information: return QMessageBox::Information;
    case platform::MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
};

// Pairs the buttons to show with the one that Enter presses. The default is the first button of
// the set's name, so YesNoCancel starts on Yes and RetryCancel on Retry.
ButtonSet ButtonsFor(platform::MsgButtons buttons) {
    switch (buttons) {
    case platform::MsgButtons::OK: return {QMessageBox::Ok, QMessageBox::Ok};
    case platform::MsgButtons::OKCancel: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    case platform::MsgButtons::YesNo: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case platform::MsgButtons::YesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes};
    case platform::MsgButtons::RetryCancel: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
    case platform::MsgButtons::AbortRetryIgnore:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    }
    // Reached only by a value outside the enumerators; the box still gets one button to leave it
    // with.
    return {QMessageBox::Ok, QMessageBox::Ok};
}

// The button decides the result on its own whenever it is a known one; the button set matters only
// for an answer that matches none of the cases.
platform::MsgResult ResultFor(QMessageBox::StandardButton button, platform::MsgButtons buttons) {
    switch (button) {
    case QMessageBox::Ok: return platform::MsgResult::OK;
    case QMessageBox::Cancel: return platform::MsgResult::Cancel;
    case QMessageBox::Yes: return platform::MsgResult::Yes;
    case QMessageBox::No: return platform::MsgResult::No;
    case QMessageBox::Retry: return platform::MsgResult::Retry;
    case QMessageBox::Abort: return platform::MsgResult::Abort;
    case QMessageBox::Ignore: return platform::MsgResult::Ignore;
    default: break;
    }
    // A box closed without a button answers as its escape button would.
    switch (buttons) {
    case platform::MsgButtons::OK: return platform::MsgResult::OK;
    case platform::MsgButtons::YesNo: return platform::MsgResult::No;
    case platform::MsgButtons::AbortRetryIgnore: return platform::MsgResult::Ignore;
    default: return platform::MsgResult::Cancel;
    }
}

// A part made only of blanks becomes empty here, which is what lets FileDialogNameFilters
// recognise a missing pattern.
QString Trimmed(const std::string& text) { return Latin1(text).trimmed(); }

}  // namespace

platform::MsgResult ShowQtMessageBox(const platform::MessageBoxRequest& request) {
    const ButtonSet set = ButtonsFor(request.buttons);
    // An empty title is replaced by the application's title before the conversion.
    const QString title = Latin1(request.title.empty() ? std::string(platform::kApplicationTitle) : request.title);
    QMessageBox box(IconFor(request.icon), title, Latin1(request.text), set.buttons, BoxOwner());
    box.setDefaultButton(set.first);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    return ResultFor(answer, request.buttons);
}

QStringList FileDialogNameFilters(const std::string& filter) {
    QStringList entries;
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type bar = filter.find('|', start);
        // A filter ending in "|" makes start equal to the length; substr allows that and gives an
        // empty last part.
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Parts are taken in pairs and a description without a partner is dropped: "A|*.a|B" gives
    // three parts and the single entry "A (*.a)". An empty filter gives one empty part and no
    // entry.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = Trimmed(parts[i]);
        const QString pattern = Trimmed(parts[i + 1]);
        if (pattern.isEmpty()) continue;
        // Both texts are filled in by one arg call, so a "%2" inside a description is not taken
        // for a placeholder.
        entries << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return entries;
}

std::optional<std::string> ShowQtFileDialog(const platform::FileDialogRequest& request) {
    QFileDialog dialog(BoxOwner(), Latin1(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const bool save = request.kind == platform::FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The request says when to ask and the Qt option says when not to, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    const QStringList filters = FileDialogNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    std::string suffix = request.defaultExtension;
    // Accepts both ".tpj" and "tpj"; a lone "." becomes empty and sets no suffix.
    if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
    if (!suffix.empty()) dialog.setDefaultSuffix(Latin1(suffix));
    // Folders and names are paths: they keep the file system's own bytes.
    if (!request.initialFolder.empty()) dialog.setDirectory(QFile::decodeName(request.initialFolder.c_str()));
    if (!request.initialName.empty()) dialog.selectFile(QFile::decodeName(request.initialName.c_str()));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Calling first() on an empty list is not allowed, so an accepted dialog without a file counts
    // as cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    // The reverse of decodeName above, so the returned path is in the encoding used for file names
    // and not in Latin-1.
    return QFile::encodeName(chosen.first()).toStdString();
}

void InstallQtDialogs() {
    platform::SetMessageBoxHandler(ShowQtMessageBox);
    platform::SetFileDialogHandler(ShowQtFileDialog);
}

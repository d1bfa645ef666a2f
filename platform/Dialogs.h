#pragma once
// The one seam through which the editor shows message boxes and file dialogs.
// The editor's window installs handlers that show the real boxes; tests install handlers
// that record each request and answer it in advance, so nothing blocks on a click.
// Texts are 8-bit Latin-1, as everywhere between the editor's logic and its files.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK, Cancel, Yes, No, Retry, Abort, Ignore };

// The title of a message box that gives none of its own.
extern const char* const kApplicationTitle;  // "Tarvo Message Editor"

struct MessageBoxRequest {
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    std::string title;
};

using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest&)>;

// Installs the handler; returns the one it replaces. An empty handler answers every box
// with its first button.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

MsgResult ShowMessageBox(const std::string& text, MsgButtons buttons = MsgButtons::OK,
                         MsgIcon icon = MsgIcon::None, const std::string& title = kApplicationTitle);

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    // Entries of "description|pattern" joined by "|", as the editor gives them.
    std::string filter;
    std::string defaultExtension;  // without the point, e.g. "tpj"
    std::string initialFolder;
    std::string initialName;
    // Ask before replacing an existing file (a save dialog's own question).
    bool confirmOverwrite = false;
};

// The chosen full path, or std::nullopt when the dialog was cancelled.
using FileDialogHandler = std::function<std::optional<std::string>(const FileDialogRequest&)>;

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);

// For tests: records every message box and answers them from a queue (then with the
// first button); records every file dialog and answers from its own queue (then cancels).
// Restores the previous handlers when destroyed.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void AnswerNextMessageBox(MsgResult answer) { messageAnswers_.push_back(answer); }
    void AnswerNextFileDialog(std::optional<std::string> path) { fileAnswers_.push_back(std::move(path)); }

    std::vector<MessageBoxRequest> messageBoxes;
    std::vector<FileDialogRequest> fileDialogs;

private:
    std::deque<MsgResult> messageAnswers_;
    std::deque<std::optional<std::string>> fileAnswers_;
    MessageBoxHandler previousMessageHandler_;
    FileDialogHandler previousFileHandler_;
};

}  // namespace platform

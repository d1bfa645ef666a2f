/*
 * Message boxes and file dialogs are passed to whichever handler is installed, one of each kind
 * for the whole program. Without a handler, a message box gets its first button and a file dialog
 * counts as cancelled. ScriptedDialogs swaps in handlers that record and answer, and puts the
 * earlier ones back at the end.
 */
#include "platform/Dialogs.h"

namespace platform {

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file.
const char* const kApplicationTitle = "Tarvo Message Editor";

namespace {

MessageBoxHandler& CurrentMessageHandler() {
    static MessageBoxHandler handler;
    return handler;
}

FileDialogHandler& CurrentFileHandler() {
    static FileDialogHandler handler;
    return handler;
}

MsgResult FirstButton(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel: return MsgResult::OK;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    }
    // Reached only by a value outside the enumeration.
    return MsgResult::OK;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Moving out leaves the stored handler in an unspecified state, so the new one is assigned
    // right after.
    MessageBoxHandler previous = std::move(CurrentMessageHandler());
    CurrentMessageHandler() = std::move(handler);
    return previous;
}

MsgResult ShowMessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    MessageBoxRequest request{text, buttons, icon, title};
    if (!CurrentMessageHandler()) return FirstButton(buttons);
    return CurrentMessageHandler()(request);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(CurrentFileHandler());
    CurrentFileHandler() = std::move(handler);
    return previous;
}

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
    if (!CurrentFileHandler()) return std::nullopt;
    return CurrentFileHandler()(request);
}

// Both handlers capture this, so the object must exist as long as they are installed. Nested
// instances have to be destroyed in reverse order, as each restores what it found.
ScriptedDialogs::ScriptedDialogs() {
    previousMessageHandler_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        messageBoxes.push_back(request);
        // Answers are used in the order queued and are not checked against the buttons: with only
        // No queued, the first YesNo box gets No and the second gets Yes.
        if (!messageAnswers_.empty()) {
            MsgResult answer = messageAnswers_.front();
            messageAnswers_.pop_front();
            return answer;
        }
        return FirstButton(request.buttons);
    });
    previousFileHandler_ = SetFileDialogHandler([this](const FileDialogRequest& request) {
        fileDialogs.push_back(request);
        if (!fileAnswers_.empty()) {
            std::optional<std::string> answer = fileAnswers_.front();
            fileAnswers_.pop_front();
            return answer;
        }
        return std::optional<std::string>();
    });
}

ScriptedDialogs::~ScriptedDialogs() {
    SetMessageBoxHandler(std::move(previousMessageHandler_));
    SetFileDialogHandler(std::move(previousFileHandler_));
}

}  // namespace platform

#pragma once
// Answers the next modal dialog that a call opens. The step runs once the dialog is up and
// is expected to end it; the dialog is closed afterwards on every path, so a failed check
// inside the step cannot leave the test waiting. A step whose call opened no dialog is
// disarmed when the ModalStep goes, so it cannot answer a later dialog.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

template <typename Dialog>
class ModalStep {
public:
    explicit ModalStep(std::function<void(Dialog&)> step)
        : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {
        std::shared_ptr<State> state = state_;
        QTimer::singleShot(0, context_.get(), [state, step = std::move(step)] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog == nullptr) return;
            QPointer<QDialog> guard(dialog);
            if (auto* wanted = dynamic_cast<Dialog*>(dialog)) {
                state->reached = true;
                step(*wanted);
            }
            if (guard && guard->isVisible()) {
                state->leftOpen = true;
                guard->reject();
            }
        });
    }

    // The dialog of the expected kind was up and the step ran.
    bool Reached() const { return state_->reached; }
    // The step did not end the dialog itself.
    bool LeftOpen() const { return state_->leftOpen; }

private:
    struct State {
        bool reached = false;
        bool leftOpen = false;
    };
    std::shared_ptr<State> state_;
    std::unique_ptr<QObject> context_;  // the armed step goes with it
};

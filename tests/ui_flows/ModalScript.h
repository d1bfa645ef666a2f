#pragma once
// Drives the modal dialogs that a flow opens, one step per dialog in the order they appear.
// A step receives the dialog and must end it (or open the next one, which gets the next
// step). A dialog without a step, or one still open at the deadline, fails the test and is
// closed, so no test waits on a dialog that nobody answers.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

class ModalScript : public QObject {
public:
    using Step = std::function<void(QDialog*)>;

    explicit ModalScript(int deadlineMs = 10000) : deadlineMs_(deadlineMs) {
        clock_.start();
        QTimer::singleShot(0, this, [this] { Poll(); });
    }

    ModalScript& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    // Steps not yet used; a flow that opened fewer dialogs than expected leaves some.
    int StepsLeft() const { return static_cast<int>(steps_.size()); }
    int DialogsSeen() const { return static_cast<int>(seen_.size()); }

private:
    void Poll() {
        // Re-armed first, so a step that opens a nested dialog keeps the polling going.
        QTimer::singleShot(2, this, [this] { Poll(); });
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (clock_.elapsed() > deadlineMs_ && dialog) {
            ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " still open at the deadline";
            dialog->reject();
            return;
        }
        if (!dialog || !dialog->isVisible()) return;
        for (const QPointer<QDialog>& known : seen_)
            if (known == dialog) return;
        seen_.push_back(dialog);
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->objectName().toStdString();
            dialog->reject();
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(dialog);
    }

    int deadlineMs_;
    QElapsedTimer clock_;
    std::deque<Step> steps_;
    std::vector<QPointer<QDialog>> seen_;
};

// Finds a named control of a dialog; fails the test when it is missing.
template <typename T>
T* Control(QWidget* dialog, const char* name) {
    T* control = dialog->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
}

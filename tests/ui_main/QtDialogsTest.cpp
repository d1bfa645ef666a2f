// The real message boxes and file dialogs behind the dialogs seam.
#include "editor/ui/QtDialogs.h"

#include "platform/TextFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

// Runs the step on the modal widget once the next modal loop is running.
void WhenModal(std::function<void(QWidget*)> step) {
    // A zero timer fires when an event loop next runs, which is the one inside the dialog call
    // that follows. It therefore has to be set before that blocking call. The widget passed on may
    // be null, and the steps have to allow for that.
    QTimer::singleShot(0, [step] { step(QApplication::activeModalWidget()); });
}

TEST(FileDialogFiltersTest, EntriesShowTheirDescriptionWithThePattern) {
    // Descriptions and patterns alternate between the bars, and each pair becomes one entry with
    // the pattern in parentheses. Blanks around the bar are removed, as the next case shows, and a
    // description without a pattern gives no entry.
    EXPECT_EQ(FileDialogNameFilters("Tarvo Project(*tpj)|*.tpj"), QStringList{"Tarvo Project(*tpj) (*.tpj)"});
    EXPECT_EQ(FileDialogNameFilters("Bmp File(*.bmp) | *.bmp"), QStringList{"Bmp File(*.bmp) (*.bmp)"});
    EXPECT_EQ(FileDialogNameFilters("Pictures|*.bmp|All files|*"), (QStringList{"Pictures (*.bmp)", "All files (*)"}));
    EXPECT_TRUE(FileDialogNameFilters("").isEmpty());
    EXPECT_TRUE(FileDialogNameFilters("no pattern").isEmpty());
}

TEST(QtMessageBoxTest, ShowsTextTitleIconAndButtonsAndAnswersWithTheClickedOne) {
    // Set inside the step, so that the test fails if the step did not get the expected kind of
    // dialog and its checks were skipped.
    bool checked = false;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // An unexpected modal widget is closed, since the call that opened it would otherwise
            // wait forever for an answer.
            if (modal) modal->close();
            return;
        }
        EXPECT_EQ(box->text(), QString::fromLatin1("Save caf\xE9?"));
        EXPECT_EQ(box->windowTitle().toStdString(), "Tarvo Message Editor");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        checked = true;
        // The click ends the modal loop, so it has to follow the checks. The button also decides
        // the value returned.
        box->button(QMessageBox::No)->click();
    });
    const auto answer = ShowQtMessageBox(
        {"Save caf\xE9?", platform::MsgButtons::YesNo, platform::MsgIcon::Information, platform::kApplicationTitle});
    EXPECT_TRUE(checked);
    EXPECT_EQ(answer, platform::MsgResult::No);

    WhenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (modal) modal->close();
            return;
        }
        // The Exclamation icon is shown as Qt's Warning icon, and a title given by the caller is
        // used instead of the application's.
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle().toStdString(), "Own title");
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowQtMessageBox({"x", platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "Own title"}),
              platform::MsgResult::OK);
}

class QtFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string Path(const char* name) const { return folder.path().toStdString() + "/" + name; }
    platform::FileDialogRequest SaveRequest(const char* name, bool confirm) const {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogRequest::Kind::Save;
        request.filter = "Tarvo Project(*tpj)|*.tpj";
        request.defaultExtension = "tpj";
        request.initialFolder = folder.path().toStdString();
        request.initialName = name;
        request.confirmOverwrite = confirm;
        return request;
    }
    QTemporaryDir folder;
};

TEST_F(QtFileDialogTest, SaveDialogIsNonNativeWithTheFilterAndAddsTheDefaultSuffix) {
    bool checked = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            if (modal) modal->close();
            return;
        }
        // The non-native dialog is a Qt widget, which is what lets the steps here find it and
        // operate it.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{"Tarvo Project(*tpj) (*.tpj)"});
        EXPECT_EQ(dialog->defaultSuffix().toStdString(), "tpj");
        checked = true;
        // QFileDialog declares accept() as protected, while it is public in QDialog, so the call
        // goes through the base class. The name "proj" has no extension and comes back as
        // "proj.tpj".
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = ShowQtFileDialog(SaveRequest("proj", false));
    EXPECT_TRUE(checked);
    EXPECT_EQ(chosen, Path("proj.tpj"));
}

TEST_F(QtFileDialogTest, CancelledDialogGivesNothing) {
    WhenModal([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    });
    EXPECT_EQ(ShowQtFileDialog(SaveRequest("proj", false)), std::nullopt);
}

TEST_F(QtFileDialogTest, ReplacingAFileAsksOnlyWhenAsked) {
    // The file has to exist before the dialog opens, or there would be nothing to replace and no
    // question in either round.
    std::ofstream(Path("old.tpj")) << "x";
    for (const bool confirm : {true, false}) {
        int questions = 0;
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                if (modal) modal->close();
                return;
            }
            // Answer a replace question, should one come.
            WhenModal([&](QWidget* inner) {
                if (auto* box = qobject_cast<QMessageBox*>(inner)) {
                    ++questions;
                    box->button(QMessageBox::Yes)->click();
                }
            });
            // If a question appears, accept() does not return until it is answered. The step
            // queued just above runs inside that question's loop and clicks Yes.
            static_cast<QDialog*>(dialog)->accept();
            // A dialog that is still open after accept() is rejected, so that the test fails on
            // the result instead of hanging.
            if (dialog->isVisible()) dialog->reject();
        });
        const auto chosen = ShowQtFileDialog(SaveRequest("old.tpj", confirm));
        // Without a question, the inner step may still be waiting for an event loop. Running it
        // here lets it finish while the counter it refers to still exists, and keeps it out of the
        // next round.
        QCoreApplication::processEvents();
        EXPECT_EQ(chosen, Path("old.tpj")) << confirm;
        EXPECT_EQ(questions, confirm ? 1 : 0) << confirm;
    }
}

}  // namespace

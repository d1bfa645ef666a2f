// The flows' dialogs on their own: their load state, their lists and the state of OK.

#include "editor/ui/frmLic.h"
#include "editor/ui/frmLoadProject.h"
#include "editor/ui/frmNewProject.h"
#include "editor/ui/frmSelDir.h"
#include "editor/ui/frmSelFile.h"
#include "editor/ui/frmStartup.h"
#include "tests/ui_flows/UiFlowTest.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

using DialogsTest = UiFlowTest;

// Row texts in row order, with surrounding blanks cut off, so that comparisons rest on names and
// order and not on padding. An empty list gives an empty result.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text().trimmed();
    return texts;
}

// Searches from the top and returns the first row whose trimmed text matches, letter case
// included, or nullptr. The row belongs to the list, so the pointer must not be kept once the list
// may have been refilled; callers look it up again by name.
QListWidgetItem* FindItem(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().trimmed() == text) return list->item(i);
    return nullptr;
}

// ---- Conventions shared by every dialog ----

struct DialogCase {
    // Becomes the end of the generated test name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    // A factory instead of a ready dialog, because the table is built when the tests are
    // registered and not while one runs. The caller owns the returned dialog.
    std::function<QDialog*()> create;
    const char* caption;
    // Object names, looked up with findChild; renaming a control in a dialog breaks its row here.
    std::vector<const char*> controls;
    // The dialog's cancel flag as the caller reads it; empty for the About box.
    std::function<int(QDialog*)> cancelFlag;
};

// A cancelFlag lambda casts the dialog down to its concrete class, since QDialog has no such
// member and the flag is IsCanceled in frmStartup but IsCancel elsewhere. The cast is valid as
// long as create in the same row makes that very class.
std::vector<DialogCase> DialogCases() {
    return {
        {"Startup", [] { return new frmStartup; }, "Create/Load Tarvo Project",
         {"Frame1", "optCreateNew", "optLoadExist", "btnStartupOK"},
         [](QDialog* d) { return static_cast<frmStartup*>(d)->IsCanceled; }},
        {"NewProject", [] { return new frmNewProject; }, "Create New Project",
         {"Frame1", "txtProjName", "txtLocation", "btnBrowse", "btnOK", "btnCancel"},
         [](QDialog* d) { return static_cast<frmNewProject*>(d)->IsCancel; }},
        {"SelDir", [] { return new frmSelDir; }, "Choose directory", {"Drive1", "Dir1", "btnOK", "btnCancel"},
         [](QDialog* d) { return static_cast<frmSelDir*>(d)->IsCancel; }},
        {"LoadProject", [] { return new frmLoadProject; }, "Open Existing Project",
         {"Frame1", "txtFileName", "btnBrowse", "ListView1", "btnOK", "btnCancel"},
         [](QDialog* d) { return static_cast<frmLoadProject*>(d)->IsCancel; }},
        {"SelFile", [] { return new frmSelFile; }, "Load Project",
         {"Drive1", "Dir1", "File1", "btnOK", "btnCancel"},
         [](QDialog* d) { return static_cast<frmSelFile*>(d)->IsCancel; }},
        {"About", [] { return new frmLic; }, "About Corvane Corp.", {"picLogo", "cmdOK"}, nullptr},
    };
}

class DialogConventionTest : public UiFlowTest, public ::testing::WithParamInterface<DialogCase> {};

// Checks what can be seen on the unopened dialog first, then opens it modally and lets a scripted
// step press keys and close it. The step is queued before exec() because exec() returns only once
// the dialog has ended.
TEST_P(DialogConventionTest, CaptionNamedControlsNoDefaultKeysAndCloseBoxCancels) {
    const DialogCase& c = GetParam();
    std::unique_ptr<QDialog> dialog(c.create());
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
    for (const char* name : c.controls) EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
    // QPushButton turns autoDefault on by itself inside a QDialog, and Enter would then press such
    // a button. A dialog meets this check by clearing both properties on its push buttons.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }

    // Starts as false so that the test also fails if the step never runs.
    bool stillOpenAfterKeys = false;
    ModalScript script;
    script.Then([&](QDialog* shown) {
        // QDialog itself rejects on Esc and clicks the default button on Return or Enter, so the
        // keys are sent straight to the dialog and not to a focused child. sendEvent delivers at
        // once, which lets visibility be read right after the loop.
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(shown, &press);
        }
        stillOpenAfterKeys = shown->isVisible();
        // Needed even when the keys are ignored as expected: without it exec() would keep waiting.
        shown->close();  // the close box
    });
    dialog->exec();
    EXPECT_TRUE(stillOpenAfterKeys) << "Enter or Esc ended the dialog";
    EXPECT_FALSE(dialog->isVisible());
    // Calling an empty std::function throws, so the row with nullptr skips this check.
    if (c.cancelFlag) {
        // The flag holds -1 unless OK ends the dialog, which sets it to 0; the later tests check
        // both values.
        EXPECT_EQ(c.cancelFlag(dialog.get()), -1);
    }
    // Zero steps left shows that the scripted part really ran.
    EXPECT_EQ(script.StepsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogConventionTest, ::testing::ValuesIn(DialogCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- frmStartup ----

TEST_F(DialogsTest, StartupPreselectsCreateNewAndTheOptionsSetTheChoice) {
    // The choice has to be right before any click, because the user may confirm the preselected
    // option straight away. With no cancel button in this dialog, the close box is the way to
    // leave without a choice.
    frmStartup dialog;
    EXPECT_EQ(dialog.IsCanceled, -1);
    EXPECT_TRUE(dialog.bCreateNew);
    EXPECT_TRUE(dialog.optCreateNew->isChecked());
    EXPECT_FALSE(dialog.optLoadExist->isChecked());
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnCancel"), nullptr);

    // Going to the other option and back shows that bCreateNew follows the clicks in both
    // directions, and that checking one option clears the other.
    dialog.optLoadExist->click();
    EXPECT_FALSE(dialog.bCreateNew);
    EXPECT_FALSE(dialog.optCreateNew->isChecked());
    dialog.optCreateNew->click();
    EXPECT_TRUE(dialog.bCreateNew);
    EXPECT_FALSE(dialog.optLoadExist->isChecked());

    ModalScript script;
    // OK must keep the choice made before the dialog was shown: bCreateNew is still true
    // afterwards while IsCanceled moves from -1 to 0.
    script.Then([](QDialog* shown) { Click(shown, "btnStartupOK"); });
    dialog.exec();
    EXPECT_EQ(dialog.IsCanceled, 0);
    EXPECT_TRUE(dialog.bCreateNew);
}

// ---- frmNewProject ----

struct NameCase {
    const char* typed;
    bool okEnabled;
};

class NewProjectNameTest : public UiFlowTest, public ::testing::WithParamInterface<NameCase> {};

// The dialog is not shown here; setText alone has to bring the button up to date, through the
// field's change signal and without an event loop.
TEST_P(NewProjectNameTest, OkIsEnabledExactlyWhenTheTrimmedNameIsNotEmpty) {
    frmNewProject dialog;
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.txtProjName->setText(GetParam().typed);
    EXPECT_EQ(dialog.btnOK->isEnabled(), GetParam().okEnabled);
}

// Trimming concerns blanks and not tabs: three blanks leave OK disabled, while a single tab counts
// as a name and enables it. Switching to a trim that removes all white space would break the last
// case.
INSTANTIATE_TEST_SUITE_P(Names, NewProjectNameTest,
                         ::testing::Values(NameCase{"", false}, NameCase{"   ", false}, NameCase{"a", true},
                                           NameCase{" a", true}, NameCase{"demo ", true},
                                           NameCase{"\t", true}));

// PPath is preset to the program folder, while PName stays empty until OK accepts a name. The
// location field is disabled, so the folder changes through Browse and not by typing.
TEST_F(DialogsTest, NewProjectStartsInTheEditorsFolderWithADisplayOnlyLocation) {
    frmNewProject dialog;
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_EQ(dialog.PPath, programFolder);
    EXPECT_TRUE(dialog.PName.empty());
    EXPECT_EQ(dialog.txtLocation->text().toStdString(), programFolder);
    EXPECT_FALSE(dialog.txtLocation->isEnabled());

    ModalScript script;
    script.Then([](QDialog* shown) {
        Control<QLineEdit>(shown, "txtProjName")->setText("demo");
        Click(shown, "btnOK");
    });
    dialog.exec();
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.PName, "demo");
    EXPECT_EQ(dialog.PPath, programFolder);
}

// The length of the project file that is there already, and its name in the folder.
struct ExistingProjectFile {
    // Fills the file with this many bytes; 0 makes an empty file, which still counts as existing.
    std::size_t length;
    const char* fileName;
};

class ExistingProjectFileTest : public UiFlowTest, public ::testing::WithParamInterface<ExistingProjectFile> {};

// The typed name is "taken" in all cases while the file on disk varies. With "TAKEN.TPJ" of 5
// bytes, for example, OK must find it despite the letter case, report it once, stay open with the
// typed text kept, and leave both the results and the file as they were.
TEST_P(ExistingProjectFileTest, IsRefusedWhateverItsLengthAndLetterCase) {
    const std::string content(GetParam().length, 'x');
    const std::string existing = programFolder + "/" + GetParam().fileName;
    WriteFile(existing, content);
    frmNewProject dialog;
    bool stayedOpen = false;
    ModalScript script;
    script.Then([&](QDialog* shown) {
        Control<QLineEdit>(shown, "txtProjName")->setText("taken");
        Click(shown, "btnOK");
        // Read before Cancel is clicked, since the dialog is hidden by the time exec() returns.
        stayedOpen = shown->isVisible();
        EXPECT_EQ(Control<QLineEdit>(shown, "txtProjName")->text(), "taken");
        Click(shown, "btnCancel");
    });
    dialog.exec();
    EXPECT_TRUE(stayedOpen);
    // An assertion that stops the test, because the next lines index the first message box and
    // would read past the end of an empty list.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "project file already exist");
    EXPECT_EQ(dialogs.messageBoxes[0].icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.messageBoxes[0].buttons, platform::MsgButtons::OK);
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_TRUE(dialog.PName.empty());
    EXPECT_EQ(platform::ReadWholeFile(existing), content);
}

// The lengths 0, 1 and 20000 show that existence decides and not size; the last two names show
// that letter case does not matter.
INSTANTIATE_TEST_SUITE_P(Files, ExistingProjectFileTest,
                         ::testing::Values(ExistingProjectFile{0, "taken.tpj"}, ExistingProjectFile{1, "taken.tpj"},
                                           ExistingProjectFile{20000, "taken.tpj"},
                                           ExistingProjectFile{5, "Taken.tpj"},
                                           ExistingProjectFile{5, "TAKEN.TPJ"}));

// Dialogs nest here. The first step's click on Browse opens the chooser and returns only after the
// chooser has closed, so the second step runs inside the first click and the third inside the
// second click. The steps must therefore stand in the order in which the dialogs open.
TEST_F(DialogsTest, NewProjectBrowseTakesTheChosenFolderAndACancelledBrowseKeepsIt) {
    const std::string target = workFolder + "/target";
    MakeFolder(target);
    frmNewProject dialog;
    std::string afterChoice, afterCancel;
    ModalScript script;
    script
        .Then([&](QDialog* shown) {
            Click(shown, "btnBrowse");  // the chooser below picks the folder
            afterChoice = Control<QLineEdit>(shown, "txtLocation")->text().toStdString();
            Click(shown, "btnBrowse");  // the chooser below is cancelled
            afterCancel = Control<QLineEdit>(shown, "txtLocation")->text().toStdString();
            Control<QLineEdit>(shown, "txtProjName")->setText("p");
            Click(shown, "btnOK");
        })
        .Then([&](QDialog* chooser) {
            // The folder chooser starts with a folder already current, so its OK is usable at
            // once, unlike the file chooser's, which waits for a file.
            EXPECT_TRUE(Control<QPushButton>(chooser, "btnOK")->isEnabled());
            Control<DirListBox>(chooser, "Dir1")->SetPath(QString::fromStdString(target));
            Click(chooser, "btnOK");
        })
        .Then([&](QDialog* chooser) {
            // Moves elsewhere before cancelling, so that a folder leaking out of a cancelled
            // chooser would show as workFolder instead of target.
            Control<DirListBox>(chooser, "Dir1")->SetPath(QString::fromStdString(workFolder));
            Click(chooser, "btnCancel");
        });
    dialog.exec();
    EXPECT_EQ(script.StepsLeft(), 0);
    EXPECT_EQ(afterChoice, target);
    EXPECT_EQ(afterCancel, target);
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.PPath, target);
    EXPECT_EQ(dialog.PName, "p");
}

// ---- frmSelDir ----

TEST_F(DialogsTest, FolderChooserStartsInTheCurrentFolderAndOpensSubFolders) {
    MakeFolder(workFolder + "/alpha/inner");
    MakeFolder(workFolder + "/beta");
    frmSelDir dialog;
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_TRUE(dialog.FullPath.empty());
    const QString work = QString::fromStdString(workFolder);
    EXPECT_EQ(dialog.Dir1->Path(), QDir::currentPath());
    EXPECT_EQ(dialog.Drive1->Drive(), "/");
    // The current folder stands below its ancestors, its sub-folders below it.
    const QStringList texts = Texts(dialog.Dir1);
    // The checks below take the first row and the last two, so the list needs at least three. For
    // a current folder /tmp/w the rows would be "/", "tmp", "w", "alpha", "beta", and mid(5 - 2)
    // gives the two sub-folders.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.first(), "/");
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(dialog.Dir1->currentItem()->text().trimmed(), QDir(work).dirName());

    ModalScript script;
    script.Then([&](QDialog* shown) {
        auto* dir = Control<DirListBox>(shown, "Dir1");
        QListWidgetItem* alpha = FindItem(dir, "alpha");
        EXPECT_NE(alpha, nullptr);
        // The failed expectation above does not stop the step, so this guard keeps a missing row
        // from being dereferenced.
        if (alpha) {
            // A single click only selects; opening the entry makes it current.
            QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, dir->visualItemRect(alpha).center());
            EXPECT_EQ(dir->Path(), work);
            QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, dir->visualItemRect(alpha).center());
            EXPECT_EQ(dir->Path(), work + "/alpha");
            EXPECT_TRUE(shown->isVisible());
        }
        EXPECT_TRUE(FindItem(dir, "inner"));
        // SetPath reports a missing folder by returning false and keeps the path it had, so OK
        // afterwards still delivers alpha.
        EXPECT_FALSE(dir->SetPath(work + "/missing"));
        EXPECT_EQ(dir->Path(), work + "/alpha");
        Click(shown, "btnOK");
    });
    dialog.exec();
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.FullPath, workFolder + "/alpha");
}

TEST_F(DialogsTest, FolderChooserMovesToAReadableDriveAndRefusesAnUnreadableOne) {
    const std::string other = workFolder + "/otherdrive";
    MakeFolder(other + "/data");
    frmSelDir dialog;
    const QString start = dialog.Dir1->Path();
    dialog.Drive1->AddDrive(QString::fromStdString(workFolder + "/notready"), "not ready");
    dialog.Drive1->AddDrive(QString::fromStdString(other));

    // The "notready" folder was never created, so it cannot be read. The folder list must stay put
    // and the drive box must go back to "/", so that the two controls never disagree. Entries are
    // found by their path data, because the visible label may differ.
    dialog.Drive1->setCurrentIndex(dialog.Drive1->findData(QString::fromStdString(workFolder + "/notready")));
    EXPECT_EQ(dialog.Dir1->Path(), start);
    EXPECT_EQ(dialog.Drive1->Drive(), "/");

    // A readable drive is entered at its own folder, and the folder list is filled from there.
    dialog.Drive1->setCurrentIndex(dialog.Drive1->findData(QString::fromStdString(other)));
    EXPECT_EQ(dialog.Dir1->Path().toStdString(), other);
    EXPECT_TRUE(FindItem(dialog.Dir1, "data"));
}

// ---- frmSelFile ----

TEST_F(DialogsTest, FileChooserListsProjectFilesAndOkFollowsTheChosenFile) {
    // Mixes wanted names with a text file and a name that merely contains ".tpj", created out of
    // order so that the sorting is tested as well.
    for (const char* name : {"b.tpj", "a.tpj", "notes.txt", "UPPER.TPJ", "a.tpj.bak"}) WriteFile(workFolder + "/" + name, "");
    MakeFolder(workFolder + "/sub");
    WriteFile(workFolder + "/sub/s.tpj", "");
    const std::string other = workFolder + "/otherdrive";
    MakeFolder(other);
    WriteFile(other + "/o.tpj", "");

    frmSelFile dialog;
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_EQ(dialog.FilePath, QDir::currentPath().toStdString());
    EXPECT_TRUE(dialog.FileName.empty());
    EXPECT_EQ(Texts(dialog.File1), (QStringList{"a.tpj", "b.tpj", "UPPER.TPJ"}));
    EXPECT_FALSE(dialog.btnOK->isEnabled());

    ModalScript script;
    script.Then([&](QDialog* shown) {
        auto* self = static_cast<frmSelFile*>(shown);
        // Picks a file through real mouse events. The row is looked up by name at each call
        // because a change of folder refills the list, and a missing name fails the test without
        // dereferencing null.
        auto pick = [&](const QString& name, bool twice) {
            QListWidgetItem* item = FindItem(self->File1, name);
            EXPECT_NE(item, nullptr) << name.toStdString();
            if (!item) return;
            const QPoint at = self->File1->visualItemRect(item).center();
            if (twice)
                QTest::mouseDClick(self->File1->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseClick(self->File1->viewport(), Qt::LeftButton, {}, at);
        };
        pick("a.tpj", false);
        EXPECT_TRUE(self->btnOK->isEnabled());
        pick("b.tpj", true);  // a double click only chooses
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(self->btnOK->isEnabled());

        // Every change of folder disables OK.
        self->Dir1->SetPath(QString::fromStdString(workFolder + "/sub"));
        // The earlier choice belonged to the folder just left. If OK stayed enabled, it could
        // return that file name together with the new folder.
        EXPECT_FALSE(self->btnOK->isEnabled());
        EXPECT_EQ(Texts(self->File1), QStringList{"s.tpj"});
        pick("s.tpj", false);
        EXPECT_TRUE(self->btnOK->isEnabled());

        // A drive that cannot be read is refused and changes nothing.
        self->Drive1->AddDrive(QString::fromStdString(workFolder + "/notready"));
        self->Drive1->AddDrive(QString::fromStdString(other));
        self->Drive1->setCurrentIndex(self->Drive1->findData(QString::fromStdString(workFolder + "/notready")));
        EXPECT_EQ(self->Dir1->Path().toStdString(), workFolder + "/sub");
        // Since the refused drive leaves the folder alone, s.tpj is still the chosen file and OK
        // stays enabled.
        EXPECT_TRUE(self->btnOK->isEnabled());

        // A change of drive disables OK and lists the drive's folder.
        self->Drive1->setCurrentIndex(self->Drive1->findData(QString::fromStdString(other)));
        EXPECT_FALSE(self->btnOK->isEnabled());
        EXPECT_EQ(Texts(self->File1), QStringList{"o.tpj"});
        pick("o.tpj", false);
        Click(shown, "btnOK");
    });
    dialog.exec();
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.FilePath, other);
    EXPECT_EQ(dialog.FileName, "o.tpj");
}

// The pattern "*.tpj" matches without regard to case; the list is sorted by name without
// regard to case; only files whose whole name matches are listed.
TEST_F(DialogsTest, FileChooserListsProjectFilesInEveryLetterCase) {
    struct Entry {
        const char* name;
        bool listed;
    };
    // The refused names each miss the pattern differently: "b.TPJ.bak" goes on after the
    // extension, "tpj" has no dot, "c.tp" is too short, "d.xtpj" has an extra letter, and "e tpj"
    // has a blank where the dot must stand, so the dot is matched literally.
    const Entry entries[] = {
        {"show.tpj", true},   {"SHOW2.TPJ", true},  {"Mixed.Tpj", true}, {"last.tpJ", true},
        {"Alpha.TPj", true},  {"b.TPJ.bak", false}, {"tpj", false},      {"c.tp", false},
        {"d.xtpj", false},    {"e tpj", false},
    };
    QStringList expected;
    for (const Entry& entry : entries) {
        WriteFile(workFolder + "/" + entry.name, "");
        if (entry.listed) expected << entry.name;
    }
    // Its name fits the pattern, but it is a folder and must not appear among the files.
    MakeFolder(workFolder + "/folder.TPJ");
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Guards the expectation itself before the dialog is compared with it. A case-sensitive sort
    // would put "SHOW2.TPJ" ahead of "last.tpJ"; ignoring case, "show.tpj" precedes it because '.'
    // sorts before '2'.
    ASSERT_EQ(expected, (QStringList{"Alpha.TPj", "last.tpJ", "Mixed.Tpj", "show.tpj", "SHOW2.TPJ"}));

    frmSelFile dialog;
    EXPECT_EQ(Texts(dialog.File1), expected);

    // A name in capitals is chosen as it stands.
    ModalScript script;
    script.Then([&](QDialog* shown) {
        auto* self = static_cast<frmSelFile*>(shown);
        QListWidgetItem* item = FindItem(self->File1, "SHOW2.TPJ");
        if (item)
            QTest::mouseClick(self->File1->viewport(), Qt::LeftButton, {}, self->File1->visualItemRect(item).center());
        // If the file cannot be chosen, OK would not end the dialog and exec() would go on
        // waiting, so the step records the failure and rejects the dialog itself.
        if (!item || !self->btnOK->isEnabled()) {
            ADD_FAILURE() << "the file cannot be chosen";
            shown->reject();
            return;
        }
        Click(shown, "btnOK");
    });
    dialog.exec();
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.FileName, "SHOW2.TPJ");
}

// ---- frmLoadProject ----

struct HistoryCase {
    const char* name;
    // Full project paths without the extension, newest first; unused slots hold empty strings.
    std::array<std::string, kHistorySize> history;
    // The expected split at the last slash: "/p/q/two" gives "two" and "/p/q", and "/three" gives
    // "three" with an empty folder.
    std::vector<std::pair<std::string, std::string>> rows;  // File, Folder
};

class RecentListTest : public UiFlowTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(RecentListTest, ShowsTheRecentProjectsNewestFirst) {
    // Must be set before the dialog is constructed, because the list is checked without the dialog
    // ever being shown.
    Model::History = GetParam().history;
    frmLoadProject dialog;
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_TRUE(dialog.txtFileName->text().isEmpty());
    EXPECT_FALSE(dialog.txtFileName->isEnabled());
    ASSERT_EQ(dialog.ListView1->columnCount(), 2);
    EXPECT_EQ(dialog.ListView1->headerItem()->text(0), "File");
    EXPECT_EQ(dialog.ListView1->headerItem()->text(1), "Folder");
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < dialog.ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = dialog.ListView1->topLevelItem(i);
        rows.emplace_back(row->text(0).toStdString(), row->text(1).toStdString());
    }
    EXPECT_EQ(rows, GetParam().rows);
    // Skipped or missing history entries are passed over silently, without a message.
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// An empty entry ends the list even if later slots are filled, whereas an entry without '/' is
// merely skipped, backslash paths included. In the last case row 1 therefore shows "four" from
// history slot 3, so a row number is not a history index.
INSTANTIATE_TEST_SUITE_P(
    Histories, RecentListTest,
    ::testing::Values(
        HistoryCase{"Empty", {"", "", "", "", ""}, {}},
        HistoryCase{"Full",
                    {"/p/one", "/p/q/two", "/three", "/p/four", "/p/five"},
                    {{"one", "/p"}, {"two", "/p/q"}, {"three", ""}, {"four", "/p"}, {"five", "/p"}}},
        HistoryCase{"StopsAtFirstEmptyEntry", {"/p/one", "", "/p/three", "", "/p/five"}, {{"one", "/p"}}},
        HistoryCase{"SkipsEntriesWithoutSeparator",
                    {"plain", "/p/two", "C:\\old\\three", "/p/four", ""},
                    {{"two", "/p"}, {"four", "/p"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Alternates between the recent list and Browse to show that each new choice replaces the one
// before it, in the text field as well as in ProjPath and ProjName. The two chooser steps run
// inside the two Browse clicks, the first confirming and the second cancelling.
TEST_F(DialogsTest, OpenDialogTheLastChoiceWins) {
    const std::string browsed = workFolder + "/browsed";
    MakeFolder(browsed);
    WriteFile(browsed + "/picked.tpj", "");
    Model::History = {"/p/one", "/q/two", "", "", ""};
    frmLoadProject dialog;
    std::vector<std::string> shownPaths;
    ModalScript script;
    script
        .Then([&](QDialog* shown) {
            auto* self = static_cast<frmLoadProject*>(shown);
            auto clickRow = [&](int index, bool twice) {
                QTreeWidgetItem* row = self->ListView1->topLevelItem(index);
                const QPoint at = self->ListView1->visualItemRect(row).center();
                if (twice)
                    QTest::mouseDClick(self->ListView1->viewport(), Qt::LeftButton, {}, at);
                else
                    QTest::mouseClick(self->ListView1->viewport(), Qt::LeftButton, {}, at);
                // Records the field right after the click; its text is the folder, a slash, the
                // name and ".tpj", such as "/q/two.tpj" for row 1.
                shownPaths.push_back(self->txtFileName->text().toStdString());
            };
            clickRow(1, true);  // a double click only chooses
            EXPECT_TRUE(shown->isVisible());
            EXPECT_TRUE(self->btnOK->isEnabled());
            EXPECT_EQ(self->ProjPath, "/q");
            EXPECT_EQ(self->ProjName, "two");
            Click(shown, "btnBrowse");  // the chooser picks a file
            shownPaths.push_back(self->txtFileName->text().toStdString());
            EXPECT_EQ(self->ProjPath, browsed);
            EXPECT_EQ(self->ProjName, "picked");
            // The row may still be the current one from the first click, so the dialog has to
            // react to the click itself; waiting for a change of the current row could leave
            // "picked" in place.
            clickRow(1, false);  // the same row again after the browse
            EXPECT_EQ(self->ProjName, "two");
            Click(shown, "btnBrowse");  // a cancelled chooser changes nothing
            EXPECT_EQ(self->ProjName, "two");
            clickRow(0, false);
            Click(shown, "btnOK");
        })
        .Then([&](QDialog* chooser) {
            auto* self = static_cast<frmSelFile*>(chooser);
            self->Dir1->SetPath(QString::fromStdString(browsed));
            // The browsed folder holds a single project file, so row 0 is picked.tpj. Making it
            // current in code has to count as choosing it, just as a mouse click does.
            self->File1->setCurrentRow(0);
            Click(chooser, "btnOK");
        })
        .Then([&](QDialog* chooser) { Click(chooser, "btnCancel"); });
    dialog.exec();
    EXPECT_EQ(script.StepsLeft(), 0);
    // Four entries: three row clicks and the confirmed browse. The cancelled browse is checked
    // through ProjName and adds none.
    EXPECT_EQ(shownPaths, (std::vector<std::string>{"/q/two.tpj", browsed + "/picked.tpj", "/q/two.tpj",
                                                    "/p/one.tpj"}));
    EXPECT_EQ(dialog.IsCancel, 0);
    EXPECT_EQ(dialog.ProjPath, "/p");
    EXPECT_EQ(dialog.ProjName, "one");
}

// ---- frmLic ----

TEST_F(DialogsTest, AboutBoxHasNoMinimiseOrMaximiseAndStandsInTheCentreOfItsOwner) {
    QWidget owner;
    owner.setGeometry(100, 120, 800, 600);
    // The owner is shown first so that its frame geometry is settled when the box centres itself
    // on it.
    owner.show();
    frmLic box(&owner);
    QPoint boxCentre;
    ModalScript script;
    script.Then([&](QDialog* shown) {
        // Measured while the box is on screen, before the click on cmdOK closes it.
        boxCentre = shown->frameGeometry().center();
        Click(shown, "cmdOK");
    });
    box.exec();
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The distance is |dx| + |dy| in pixels. A small tolerance absorbs rounding and frame
    // differences: an offset of 2 and 2 passes, 3 and 2 fails.
    EXPECT_LE((boxCentre - owner.frameGeometry().center()).manhattanLength(), 4);
    EXPECT_FALSE(box.picLogo->pixmap().isNull());
}

}  // namespace

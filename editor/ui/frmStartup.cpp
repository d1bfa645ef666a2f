/*
 * Builds the start-up dialog and records the user's choice in public fields that can be read after
 * it closes. The two radio buttons feed bCreateNew through their toggled signals, and the OK
 * button clears IsCanceled before ending the dialog. No other path here writes IsCanceled, so
 * closing the window leaves it at -1.
 */
#include "editor/ui/frmStartup.h"

#include "editor/ui/DialogConventions.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmStartup::frmStartup(QWidget* parent) : QDialog(parent) {
    setObjectName("frmStartup");
    setWindowTitle("Create/Load Tarvo Project");

    Frame1 = new QGroupBox("Create/Load Project", this);
    Frame1->setObjectName("Frame1");
    optCreateNew = new QRadioButton("Create New Tarvo Project", Frame1);
    optCreateNew->setObjectName("optCreateNew");
    optLoadExist = new QRadioButton("Load Existing Tarvo Project", Frame1);
    optLoadExist->setObjectName("optLoadExist");
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(optCreateNew);
    frameLayout->addWidget(optLoadExist);

    btnStartupOK = new QPushButton("OK", this);
    btnStartupOK->setObjectName("btnStartupOK");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStartupOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    // The fixed size follows the layout's size hint, so the frame's minimum width also sets how
    // narrow the dialog can be.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Frame1->setMinimumWidth(300);

    // Load: the create-new choice is preselected.
    optCreateNew->setChecked(true);
    optLoadExist->setChecked(false);

    // Connected after the preselection above, so that does not run the handlers; bCreateNew
    // already starts as true to match. Each switch toggles both buttons, and the test on the new
    // state lets only the newly chosen one act.
    connect(optCreateNew, &QRadioButton::toggled, this, [this](bool on) { if (on) optCreateNew_Click(); });
    connect(optLoadExist, &QRadioButton::toggled, this, [this](bool on) { if (on) optLoadExist_Click(); });
    connect(btnStartupOK, &QPushButton::clicked, this, [this] { btnStartupOK_Click(); });
    ApplyDialogConventions(this);
}

void frmStartup::optCreateNew_Click() {
    optLoadExist->setChecked(false);
    bCreateNew = true;
}

void frmStartup::optLoadExist_Click() {
    optCreateNew->setChecked(false);
    bCreateNew = false;
}

void frmStartup::btnStartupOK_Click() {
    IsCanceled = 0;
    done(QDialog::Accepted);
}

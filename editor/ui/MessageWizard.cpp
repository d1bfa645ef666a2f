#include "editor/ui/MessageWizard.h"

#include <QPointer>

#include "editor/ui/frmMessageEdit.h"

std::string RunMessageWizard(QWidget* owner) {
    // A fresh wizard for every use: nothing of one run survives into the next. The guarded
    // pointer covers an owner that goes away while the wizard is open.
    QPointer<frmMessageEdit> wizard = new frmMessageEdit(owner);
    wizard->exec();
    if (wizard.isNull()) return std::string();
    std::string page = wizard->PartialScript;
    delete wizard;
    return page;
}

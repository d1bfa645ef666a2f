/*
 * Sets up the shared behaviour and look of dialogs. One part takes Enter and Esc away from a
 * finished dialog, using button flags and an event filter; another restyles disabled text boxes.
 * The rest builds the OK and Cancel pair, which the caller connects and places.
 */
#include "editor/ui/DialogConventions.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>

namespace {

class NoDefaultKeysFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Stopping the key press here keeps it from QDialog, which would reject on Esc. A
                // ShortcutOverride still takes the normal path below.
                if (event->type() == QEvent::KeyPress) return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void ApplyDialogConventions(QDialog* dialog) {
    // The search covers nested children but only those existing now; a button added later keeps
    // its auto-default state.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The dialog is the filter's parent and deletes it.
    dialog->installEventFilter(new NoDefaultKeysFilter(dialog));
}

void MakeDisplayOnly(QWidget* textBox) {
    textBox->setEnabled(false);
    QPalette palette = textBox->palette();
    // A factor of 108 divides the brightness by 1.08: 240 becomes about 222.
    const QColor inactiveBorder = palette.color(QPalette::Inactive, QPalette::Window).darker(108);
    palette.setColor(QPalette::Disabled, QPalette::Base, inactiveBorder);
    // Only the Disabled group changes, so these colours vanish if the box is enabled again.
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    textBox->setPalette(palette);
}

namespace {

void MakeOkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
}

}  // namespace

QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    MakeOkCancelButtons(dialog, ok, cancel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QVBoxLayout* MakeOkCancelColumn(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    MakeOkCancelButtons(dialog, ok, cancel);
    auto* column = new QVBoxLayout;
    column->addWidget(ok);
    column->addWidget(cancel);
    // The stretch below the buttons absorbs spare height.
    column->addStretch(1);
    return column;
}

// frmMain, tab 2 ("Variable List"): the variable tree's node click, Edit Variable with the

// two variable editors, and Apply.
#include "editor/ui/frmMainVariablePanel.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmBoolVarEdit.h"
#include "editor/ui/frmFloatVarEdit.h"
#include "editor/ui/frmMain.h"
#include "editor/ui/frmMainLogic.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <memory>

std::string VariableAddressText(std::int32_t start, int step, int index) {
    return std::to_string(static_cast<long long>(start) + static_cast<long long>(step) * index);
}

void FixVariableEditorWindow(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    dialog->adjustSize();
    const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
    dialog->setFixedSize(size);
    // Centred on the screen, not over the owner; a window that has been placed keeps its
    // place when it is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        dialog->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void frmMain::ConnectVariablePanel() {
    // A node click: a click with the mouse, or a move to another node with the keyboard.
    connect(trvVar, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { trvVar_NodeClick(node); });
    connect(trvVar, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
        if (current && previous && QApplication::mouseButtons() == Qt::NoButton) trvVar_NodeClick(current);
    });
    connect(btnEditVariable, &QPushButton::clicked, this, &frmMain::btnEditVariable_Click);
    connect(btnVarApply, &QPushButton::clicked, this, &frmMain::btnVarApply_Click);
}

void frmMain::trvVar_NodeClick(QTreeWidgetItem* node) {
    const NodeKey key = DecodeNodeKey(NodeKeyOf(node));
    if (key.kind == 'F' && key.number >= 1 && key.number <= kRegVarCount) {
        const int index = static_cast<int>(key.number - 1);
        const VarDef& record = Model::RegVars[static_cast<std::size_t>(index)];
        txtVarName->setText(QStringLiteral("RegVar%1").arg(key.number));
        txtVarAddr->setText(Latin1(VariableAddressText(Model::AIAddr, 2, index)));
        txtVarType->setText(QStringLiteral("FLOAT"));
        txtVarDefValue->setText(Latin1(record.DefValue));
        txtVarWidth->setText(Latin1(record.Param1));
        txtVarPrec->setText(Latin1(record.Param2));
        txtVarOnStr->clear();
        txtVarOffStr->clear();
        btnEditVariable->setEnabled(true);
    } else if (key.kind == 'B' && key.number >= 1 && key.number <= kCoilVarCount) {
        const int index = static_cast<int>(key.number - 1);
        const VarDef& record = Model::CoilVars[static_cast<std::size_t>(index)];
        txtVarName->setText(QStringLiteral("CoilVar%1").arg(key.number));
        txtVarAddr->setText(Latin1(VariableAddressText(Model::DIAddr, 1, index)));
        txtVarType->setText(QStringLiteral("BOOLEAN"));
        txtVarDefValue->setText(Latin1(record.DefValue));
        txtVarOnStr->setText(Latin1(record.Param1));
        txtVarOffStr->setText(Latin1(record.Param2));
        txtVarWidth->clear();
        txtVarPrec->clear();
        btnEditVariable->setEnabled(true);
    } else {
        for (QLineEdit* box : {txtVarName, txtVarAddr, txtVarType, txtVarDefValue, txtVarWidth, txtVarPrec,
                               txtVarOnStr, txtVarOffStr})
            box->clear();
        btnEditVariable->setEnabled(false);
    }
    // Results of an editor that were not applied are dropped here.
    btnVarApply->setEnabled(false);
}

void frmMain::btnEditVariable_Click() {
    // A name box edited by hand so that it names no variable of its type opens no editor.
    const VariableSlot slot = VariableSlotForBoxes(ToLatin1(txtVarType), ToLatin1(txtVarName));
    if (slot.list == VariableList::Float) {
        auto editor = std::make_unique<frmFloatVarEdit>(this);
        editor->InitContent(static_cast<std::int16_t>(slot.index));
        editor->exec();
        if (!editor->IsCancel) {
            txtVarWidth->setText(Latin1(editor->VarWidth));
            txtVarPrec->setText(Latin1(editor->VarPrecision));
            txtVarDefValue->setText(Latin1(editor->VarDefValue));
            btnVarApply->setEnabled(true);
        }
    } else if (slot.list == VariableList::Boolean) {
        auto editor = std::make_unique<frmBoolVarEdit>(this);
        editor->InitContent(static_cast<std::int16_t>(slot.index));
        editor->exec();
        if (!editor->IsCancel) {
            txtVarOnStr->setText(Latin1(editor->VarOnStr));
            txtVarOffStr->setText(Latin1(editor->VarOFFStr));
            txtVarDefValue->setText(Latin1(editor->VarDefValue));
            btnVarApply->setEnabled(true);
        }
    }
}

void frmMain::btnVarApply_Click() {
    // The type and name boxes name the record; a name edited to name no variable of its
    // type is treated as any other type text: nothing is stored.
    const VariableSlot slot = VariableSlotForBoxes(ToLatin1(txtVarType), ToLatin1(txtVarName));
    if (slot.list == VariableList::Float) {
        VarDef& record = Model::RegVars[static_cast<std::size_t>(slot.index)];
        record.DefValue = ToLatin1(txtVarDefValue);
        record.Param1 = ToLatin1(txtVarWidth);
        record.Param2 = ToLatin1(txtVarPrec);
    } else if (slot.list == VariableList::Boolean) {
        VarDef& record = Model::CoilVars[static_cast<std::size_t>(slot.index)];
        record.DefValue = ToLatin1(txtVarDefValue);
        record.Param1 = ToLatin1(txtVarOnStr);
        record.Param2 = ToLatin1(txtVarOffStr);
    } else {
        return;
    }
    btnVarApply->setEnabled(false);
    SetModified(true);
}

#pragma once
// The editor's dialog conventions: no button is bound to Enter or Esc, so a dialog ends only
// by its buttons or its close box.

class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class QWidget;

// Turns off the default and auto-default state of every push button of the dialog and
// swallows Esc, Enter and Return that reach the dialog itself. Call it at the end of the
// dialog's construction (after its buttons exist).
void ApplyDialogConventions(QDialog* dialog);

// A display-only text box: disabled and drawn on the system colour of inactive borders.
void MakeDisplayOnly(QWidget* textBox);

// Creates the dialog's buttons btnOK "OK" and btnCancel "Cancel" and a row that holds them
// at its right end.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// The same buttons, OK above Cancel, in a column that keeps them at its top.
QVBoxLayout* MakeOkCancelColumn(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

#pragma once
// Opens the message wizard modally and returns the page it composed: empty unless the
// wizard was left with OK.

#include <string>

class QWidget;

std::string RunMessageWizard(QWidget* owner);

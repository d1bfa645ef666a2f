#pragma once
// The model's texts are 8-bit Latin-1; these carry them to and from the widgets. A character
// outside Latin-1 becomes "?" on its way to 8 bits.

#include <QLineEdit>
#include <QString>

#include <string>

inline QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

inline std::string ToLatin1(const QLineEdit* box) { return ToLatin1(box->text()); }

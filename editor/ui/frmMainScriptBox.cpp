/*
 * Keeps a text box in step with a script stored with CR LF and limits user input by the stored
 * length. SetScript fills the box and holds the script's exact bytes; a later change drops them,
 * and Script then rebuilds the text from the document. Key presses, pasted text and input-method
 * commits are measured against the remaining room before they reach QPlainTextEdit. A key that
 * does not fit is refused, while the other two are cut to the part that fits.
 */
#include "editor/ui/frmMainScriptBox.h"

#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmMainLogic.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace {

// Stored length of a text: a line break (LF, or the paragraph separator of a selection)
// counts as the two characters CR LF.
int StoredLengthOf(const QString& text) {
    int length = text.size();
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) ++length;
    return length;
}

// The pair has to be replaced first; in the other order each CR LF would become two line feeds.
QString WithLineFeeds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

ScriptTextBox::ScriptTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // Connected before any other handler, so a change has dropped the script before they
    // read the box.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // SetScript's own setPlainText raises this signal too, and the flag keeps that from
        // dropping the script just stored.
        if (!settingScript_) heldScript_.reset();
    });
}

int ScriptTextBox::StoredLength() const { return StoredLengthOf(toPlainText()); }

QString ScriptTextBox::BoxText() const {
    // The document's own characters: toPlainText() would turn a no-break space into a blank.
    QString text = document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return text;
}

std::string ScriptTextBox::Script() const {
    if (heldScript_) return *heldScript_;
    return BoxTextToScript(ToLatin1(BoxText()));
}

void ScriptTextBox::SetScript(const std::string& script) {
    settingScript_ = true;
    // Stored before setPlainText, whose textChanged runs handlers at once: one that calls Script
    // already gets the new bytes.
    heldScript_ = script;
    setPlainText(Latin1(ScriptToBoxText(script)));
    settingScript_ = false;
}

int ScriptTextBox::RoomForInput() const {
    // The selection will be replaced, so its length is given back. With a limit of 100, 98 stored
    // and "a", break, "b" selected (4), the room is 6. It is negative when SetScript put in a text
    // far beyond the limit.
    return maxLength_ - (StoredLength() - StoredLengthOf(textCursor().selectedText()));
}

QString ScriptTextBox::FittingPart(const QString& text, int room) {
    int used = 0;
    int count = 0;
    for (const QChar c : text) {
        const int weight = c == QLatin1Char('\n') ? 2 : 1;
        // Stops at the first character that does not fit, so a break is not split: "A\nB" with
        // room 2 yields "A".
        if (used + weight > room) break;
        used += weight;
        ++count;
    }
    return text.left(count);
}

void ScriptTextBox::keyPressEvent(QKeyEvent* event) {
    QString input;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        input = QStringLiteral("\n");
    else if (!event->text().isEmpty() && event->text().at(0).isPrint())
        input = event->text();
    // Keys such as Backspace and the arrows leave the input empty and so still work in a full box.
    if (!input.isEmpty() && StoredLengthOf(input) > RoomForInput()) {
        QApplication::beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ScriptTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    const QString text = WithLineFeeds(source->text());
    const QString part = FittingPart(text, RoomForInput());
    if (part.size() < text.size()) QApplication::beep();
    if (!part.isEmpty()) insertPlainText(part);
}

void ScriptTextBox::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Text still being composed is not yet part of the document, so it needs no room.
    if (commit.isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    const QString part = FittingPart(WithLineFeeds(commit), RoomForInput());
    if (part == commit) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QApplication::beep();
    // Only the commit text is replaced; the composition state and replacement range are carried
    // over from the original event.
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(part, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&limited);
}

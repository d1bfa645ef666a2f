#pragma once
// The message panel's script box: a multi-line box whose text the model keeps with CR LF
// line ends. Like a native text box with a length limit, it refuses typed, pasted and
// composed input beyond the limit, while texts that the program puts into it are taken
// whole.

#include <QPlainTextEdit>

#include <optional>
#include <string>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

class ScriptTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptTextBox(QWidget* parent = nullptr);

    // The limit of the text's length in its stored form (each line break counts as CR LF).
    void SetMaxLength(int length) { maxLength_ = length; }
    int MaxLength() const { return maxLength_; }
    int StoredLength() const;

    // The text in its stored form: 8-bit Latin-1, lines separated by CR LF. Until the text
    // changes otherwise, this is exactly the script that SetScript put in, byte for byte,
    // a lone CR or LF (which the box shows as a line break) included. After an edit every
    // character the box holds comes back as its byte, NUL and no-break space included.
    std::string Script() const;
    // Replaces the text (not limited); raises textChanged like any change.
    void SetScript(const std::string& script);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // The text as the box holds it, each line break as LF.
    QString BoxText() const;
    // The room left for input that replaces the current selection.
    int RoomForInput() const;
    // The longest start of the text that fits the room.
    static QString FittingPart(const QString& text, int room);

    int maxLength_ = 32767;
    std::optional<std::string> heldScript_;  // the script as given, until the text changes
    bool settingScript_ = false;
};

/*
 * Shows an About box whose picture is painted at run time, not loaded from an image. The
 * constructor calls the static DrawLogo once, hands the pixmap to a label and lays it out beside
 * the title and the notice. The position is settled later, in showEvent, so it follows the place
 * of the owner at the moment the box is shown. OK closes the box through accept.
 */
#include "editor/ui/frmLic.h"

#include "editor/ui/DialogConventions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <array>

namespace {

// The letters of "TARVO" in the display's 5x7 font, one row of five dots per byte.
using Glyph = std::array<unsigned char, 7>;
// Bit 0x10 is the leftmost dot of a row and 0x01 the rightmost, so 0x1F lights all five. In kR the
// row 0x14 is 10100: the first and third dots.
constexpr Glyph kT = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};
constexpr Glyph kA = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
constexpr Glyph kR = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
constexpr Glyph kV = {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04};
constexpr Glyph kO = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};

}  // namespace

QPixmap frmLic::DrawLogo() {
    // The same letter index reads word and colours, so both arrays must keep the same length and
    // order.
    const std::array<const Glyph*, 5> word = {&kT, &kA, &kR, &kV, &kO};
    const std::array<QColor, 5> colours = {QColor(235, 40, 30), QColor(60, 220, 60), QColor(255, 150, 20),
                                           QColor(60, 220, 60), QColor(235, 40, 30)};
    constexpr int pitch = 6;      // distance of two dots
    constexpr int dot = 4;        // diameter of a dot
    constexpr int rows = 11;      // 7 rows of letters and two blank rows above and below
    constexpr int columns = 33;   // 5 letters of 5 dots, one blank column between, a margin of two
    constexpr int border = 6;
    // 33 * 6 + 12 by 11 * 6 + 12 gives a picture of 210 by 78 pixels.
    QPixmap picture(columns * pitch + 2 * border, rows * pitch + 2 * border);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 96), 2));
    painter.setBrush(QColor(24, 24, 28));
    painter.drawRoundedRect(QRectF(1, 1, picture.width() - 2, picture.height() - 2), 5, 5);
    // Without this, each dot would get the grey outline that the panel's frame was drawn with.
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QColor colour(52, 40, 40);  // a dark LED
            const int letterRow = row - 2;
            const int offset = column - 2;
            // In the two left columns offset is negative, and -1 % 6 is -1 in C++, so the offset
            // >= 0 test keeps a negative count out of the shift below. A remainder of 5 is the
            // blank column after a letter; column 32 gives offset 30, and 30 / 6 = 5 marks the
            // right margin.
            if (letterRow >= 0 && letterRow < 7 && offset >= 0 && offset % 6 < 5 && offset / 6 < 5) {
                const int letter = offset / 6;
                const unsigned char bits = (*word[letter])[letterRow];
                // Row 3, column 4 gives letterRow 1, offset 2 and the byte 0x04 of kT; 0x10 >> 2
                // is 0x04 too, so the dot is lit.
                if (bits & (0x10 >> (offset % 6))) colour = colours[letter];
            }
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(border + column * pitch + (pitch - dot) / 2.0,
                                       border + row * pitch + (pitch - dot) / 2.0, dot, dot));
        }
    }
    return picture;
}

frmLic::frmLic(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmLic");
    setWindowTitle("About Corvane Corp.");

    picLogo = new QLabel(this);
    picLogo->setObjectName("picLogo");
    picLogo->setPixmap(DrawLogo());
    lblTitle = new QLabel("<b>Tarvo Message Editor</b><br>Version 1.0", this);
    lblTitle->setObjectName("lblTitle");
    lblNotice = new QLabel(
        "Configuration editor for the Halden LX-310T networked message display.\n\n"
        "Made by Corvane Corp. Copyright \u00A9 Corvane Corp. All rights reserved.\n"
        "This program is licensed for use with Corvane display installations.",
        this);
    lblNotice->setObjectName("lblNotice");
    lblNotice->setWordWrap(true);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblNotice);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picLogo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    lblNotice->setMinimumWidth(260);
    // The box keeps to its layout's size hint and the user cannot resize it, so the notice's
    // minimum width above decides how wide the wrapped text runs.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    ApplyDialogConventions(this);
}

void frmLic::showEvent(QShowEvent* event) {
    // In the centre of the owner, or of the screen when there is none.
    QRect around;
    if (QWidget* owner = parentWidget()) around = owner->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) around = screen->availableGeometry();
    // With neither an owner nor a screen the rectangle stays invalid, and the box is left where it
    // is.
    if (around.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(around.center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void frmLic::cmdOK_Click() { accept(); }

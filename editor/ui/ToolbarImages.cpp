/*
 * Paints the toolbar pictures with QPainter on a background of one mask colour and then makes that
 * colour transparent. DrawToolbarImage prepares the canvas and picks one drawing routine by
 * number; BuildToolbarImageList runs it for each number and applies the mask. The routines share
 * small helpers for sheets, text lines, the display and the arrow. All of them work on one painter
 * whose pen and brush stay as the last call left them, so the order of calls within a picture
 * matters. Later shapes cover earlier ones.
 */
#include "editor/ui/ToolbarImages.h"

#include <QBitmap>
#include <QImage>
#include <QPen>
#include <QPainter>
#include <QPolygon>

namespace {

// None of these shades equals the mask colour 192, 192, 192. A drawing colour with exactly that
// value would turn into holes when the list is built.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(224, 224, 224);
const QColor kNavy(0, 0, 128);
const QColor kYellow(255, 255, 0);
const QColor kDarkYellow(192, 160, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkRed(96, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kBlue(0, 64, 224);

// A sheet of paper with its top-right corner folded.
void DrawSheet(QPainter& p, int left, int top, int width, int height) {
    // The fold cuts 7 pixels off both edges at the corner: a sheet at left 6 with width 20 reaches
    // x 26, and its top edge ends at x 19. The painter is left with a black pen and a light grey
    // brush.
    const int fold = 7;
    QPolygon sheet;
    sheet << QPoint(left, top) << QPoint(left + width - fold, top) << QPoint(left + width, top + fold)
          << QPoint(left + width, top + height) << QPoint(left, top + height);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawPolygon(sheet);
    QPolygon corner;
    corner << QPoint(left + width - fold, top) << QPoint(left + width - fold, top + fold)
           << QPoint(left + width, top + fold);
    p.setBrush(kLightGrey);
    p.drawPolygon(corner);
}

// Lines are 3 pixels apart, so top 7 and count 3 give y 7, 10 and 13. The pen stays grey
// afterwards, and a caller that wants black outlines next has to set it again.
void DrawTextLines(QPainter& p, int left, int top, int width, int count) {
    p.setPen(kGrey);
    for (int i = 0; i < count; ++i) p.drawLine(left, top + 3 * i, left + width, top + 3 * i);
}

void DrawNew(QPainter& p) {
    DrawSheet(p, 6, 2, 20, 27);
    // A small spark for "new".
    p.setPen(kDarkYellow);
    // Both diagonals and both yellow lines cross at (25, 22). The yellow ones come last and lie on
    // top; the horizontal one ends at x 31, the last column of the picture.
    p.drawLine(21, 18, 29, 26);
    p.drawLine(29, 18, 21, 26);
    p.setPen(kYellow);
    p.drawLine(25, 16, 25, 28);
    p.drawLine(19, 22, 31, 22);
}

void DrawOpen(QPainter& p) {
    // Folder body.
    QPolygon back;
    back << QPoint(2, 8) << QPoint(10, 8) << QPoint(12, 11) << QPoint(24, 11) << QPoint(24, 27) << QPoint(2, 27);
    p.setPen(kBlack);
    p.setBrush(kDarkYellow);
    p.drawPolygon(back);
    // The opened front flap.
    QPolygon flap;
    // The flap shares the bottom corners (24, 27) and (2, 27) with the folder body, so it seems
    // hinged there.
    flap << QPoint(7, 15) << QPoint(30, 15) << QPoint(24, 27) << QPoint(2, 27);
    p.setBrush(kYellow);
    p.drawPolygon(flap);
    // The arrow that opens it.
    p.setPen(QPen(kBlack, 1));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // circle's centre is (22, 7) with radius 6, so the arc starts at (28, 7), in the middle of the
    // arrow head's base.
    p.drawArc(16, 1, 12, 12, 0 * 16, 160 * 16);
    QPolygon head;
    head << QPoint(25, 7) << QPoint(31, 7) << QPoint(28, 10);
    p.setBrush(kBlack);
    p.drawPolygon(head);
}

void DrawSave(QPainter& p) {
    QPolygon disk;
    disk << QPoint(3, 3) << QPoint(26, 3) << QPoint(29, 6) << QPoint(29, 29) << QPoint(3, 29);
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawPolygon(disk);
    // Label.
    p.setBrush(kWhite);
    p.drawRect(7, 4, 18, 11);
    DrawTextLines(p, 9, 7, 14, 3);
    // Metal shutter.
    p.setPen(kBlack);
    // The black pen set just before is needed because DrawTextLines left a grey one.
    p.setBrush(kLightGrey);
    p.drawRect(9, 20, 14, 9);
    p.setBrush(kNavy);
    p.drawRect(12, 22, 3, 5);
}

void DrawCopy(QPainter& p) {
    DrawSheet(p, 3, 2, 16, 20);
    DrawTextLines(p, 6, 10, 9, 4);
    // The second sheet and its lines are the first ones moved by 9 to the right and 8 down. Drawn
    // last, it hides the part of the first sheet behind it.
    DrawSheet(p, 12, 10, 16, 20);
    DrawTextLines(p, 15, 18, 9, 4);
}

void DrawPaste(QPainter& p) {
    // Clipboard.
    p.setPen(kBlack);
    p.setBrush(kDarkYellow);
    p.drawRect(3, 5, 20, 24);
    p.setBrush(kLightGrey);
    p.drawRect(8, 2, 10, 6);
    // The sheet laid on it.
    DrawSheet(p, 13, 11, 16, 19);
    DrawTextLines(p, 16, 19, 9, 4);
}

void DrawPrint(QPainter& p) {
    // Paper coming out of the top.
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(9, 2, 14, 12);
    DrawTextLines(p, 11, 5, 10, 3);
    // Printer body.
    QPolygon body;
    body << QPoint(3, 14) << QPoint(29, 14) << QPoint(29, 25) << QPoint(3, 25);
    // The pen is still the grey from DrawTextLines, so the body and its base are outlined in grey.
    p.setBrush(kLightGrey);
    p.drawPolygon(body);
    p.setBrush(kGrey);
    p.drawRect(3, 25, 26, 4);
    p.setPen(kGreen);
    p.drawPoint(25, 18);
    p.drawPoint(26, 18);
    // Sheet leaving at the front.
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(8, 21, 16, 4);
}

// The message display: a dark panel with rows of red dots.
void DrawDisplay(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kGrey);
    p.drawRect(1, 17, 30, 13);
    p.setBrush(kBlack);
    p.drawRect(3, 19, 26, 9);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) {
            // Every third dot along a row is dark, shifted by one column per row: columns 0, 3 and
            // 6 in row 0, then 2 and 5, then 1, 4 and 7. This gives slanting dark stripes.
            const bool lit = (row + col) % 3 != 0;
            p.setPen(lit ? kRed : kDarkRed);
            p.drawPoint(5 + 3 * col, 21 + 3 * row);
            p.drawPoint(6 + 3 * col, 21 + 3 * row);
        }
}

// A thick vertical arrow above the display, pointing up or down.
void DrawArrow(QPainter& p, bool up, const QColor& colour) {
    QPolygon arrow;
    // Both shapes stay within y 1 to 15, which leaves row 16 free above the display's frame at y
    // 17.
    if (up)
        arrow << QPoint(16, 1) << QPoint(25, 9) << QPoint(20, 9) << QPoint(20, 15) << QPoint(12, 15)
              << QPoint(12, 9) << QPoint(7, 9);
    else
        arrow << QPoint(12, 1) << QPoint(20, 1) << QPoint(20, 7) << QPoint(25, 7) << QPoint(16, 15)
              << QPoint(7, 7) << QPoint(12, 7);
    p.setPen(kBlack);
    p.setBrush(colour);
    p.drawPolygon(arrow);
}

void DrawUpload(QPainter& p) {
    DrawDisplay(p);
    DrawArrow(p, true, kGreen);
}

void DrawDownload(QPainter& p) {
    DrawDisplay(p);
    DrawArrow(p, false, kBlue);
}

}  // namespace

// The background fill and the mask both take the colour from here, so they cannot drift apart.
QColor ToolbarMaskColour() { return QColor(192, 192, 192); }

QImage DrawToolbarImage(int imageNumber) {
    QImage image(kToolbarImageSize, kToolbarImageSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before any drawing.
    image.fill(ToolbarMaskColour());
    // Antialiasing stays off, as is QPainter's default. Smoothed edges would mix with the silver,
    // and the mixed pixels would no longer match the mask.
    QPainter painter(&image);
    switch (imageNumber) {
    case 1: DrawNew(painter); break;
    case 2: DrawOpen(painter); break;
    case 3: DrawSave(painter); break;
    case 4: DrawCopy(painter); break;
    case 5: DrawPaste(painter); break;
    case 6: DrawPrint(painter); break;
    case 7: DrawUpload(painter); break;
    case 8: DrawDownload(painter); break;
    // An unknown number gives the plain silver square.
    default: break;
    }
    return image;
}

std::vector<QPixmap> BuildToolbarImageList() {
    std::vector<QPixmap> list;
    for (int number = 1; number <= kToolbarImageCount; ++number) {
        // QPixmap needs a running GUI application, so the list can be built only after that
        // exists.
        QPixmap pixmap = QPixmap::fromImage(DrawToolbarImage(number));
        // Every silver pixel becomes transparent.
        pixmap.setMask(pixmap.createMaskFromColor(ToolbarMaskColour(), Qt::MaskInColor));
        // Picture n ends up at index n - 1, for example upload, number 7, at index 6.
        list.push_back(pixmap);
    }
    return list;
}

#pragma once
// The eight 32 by 32 pictures of the main toolbar's image list, drawn in code on silver
// (red, green and blue 192), which is their transparent mask colour: 1 new, 2 open, 3 save,
// 4 copy, 5 paste, 6 print (the three spare ones), 7 upload, 8 download.

#include <QColor>
#include <QPixmap>

#include <vector>

constexpr int kToolbarImageSize = 32;
constexpr int kToolbarImageCount = 8;

// The mask colour of the pictures.
QColor ToolbarMaskColour();

// Picture 1 to 8 as drawn, on its silver background (no mask applied).
QImage DrawToolbarImage(int imageNumber);

// The image list: the eight pictures with silver made transparent, picture 1 first.
std::vector<QPixmap> BuildToolbarImageList();

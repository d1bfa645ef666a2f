// The toolbar's eight pictures.
#include "editor/ui/ToolbarImages.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Compares each toolbar picture in two forms, the finished pixmap from the list and the raw
// drawing made for the same number, pixel by pixel. Picture numbers run from 1 to 8 while list
// positions run from 0 to 7, so picture 8 is read from position 7.
TEST(ToolbarImagesTest, EightDistinctPicturesWithSilverTransparent) {
    const std::vector<QPixmap> list = BuildToolbarImageList();
    ASSERT_EQ(list.size(), 8u);
    std::vector<QImage> drawn;
    for (int number = 1; number <= 8; ++number) {
        const QPixmap& pixmap = list[number - 1];
        EXPECT_EQ(pixmap.size(), QSize(32, 32)) << number;
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage raw = DrawToolbarImage(number);
        int silver = 0;
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool isSilver = QColor(raw.pixel(x, y)) == ToolbarMaskColour();
                silver += isSilver;
                painted += !isSilver;
                // Silver is the mask colour: transparent; every other pixel shows.
                EXPECT_EQ(qAlpha(image.pixel(x, y)) == 0, isSilver) << number << " at " << x << "," << y;
            }
        EXPECT_GT(silver, 0) << number;
        EXPECT_GT(painted, 100) << "picture " << number << " has a drawing";
        // Raw drawings of earlier numbers are kept, so picture 3 is compared with pictures 1 and 2
        // and two equal drawings fail by number.
        for (std::size_t other = 0; other < drawn.size(); ++other)
            EXPECT_NE(raw, drawn[other]) << "pictures " << other + 1 << " and " << number;
        drawn.push_back(raw);
    }
}

}  // namespace

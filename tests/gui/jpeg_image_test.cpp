/*
 * Checks the JPEG decoder on the logo from the program's resources and on variants of it damaged
 * in memory. Data that cannot be decoded must come back as a null image with an error text, while
 * a file that is merely cut short must still give an image of full size.
 */
#include "jpeg_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstdlib>

#include "gui_app.h"
#include "logo.h"

namespace {

using vextan::app::decodeJpeg;

QByteArray logoFile() {
    QFile file(QStringLiteral(":/vextan/logo.jpg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the logo is missing from the resources";
    return file.readAll();
}

TEST(JpegImage, TheLogoDecodesAtItsSizeAsAGreyDrawingOnWhite) {
    vextan::test::guiApp();
    QString error;
    const QImage logo = decodeJpeg(logoFile(), &error);
    ASSERT_FALSE(logo.isNull()) << error.toStdString();
    EXPECT_EQ(logo.width(), 510);
    EXPECT_EQ(logo.height(), 598);
    EXPECT_TRUE(error.isEmpty());

    int white = 0;
    int grey = 0;
    int coloured = 0;
    // Every third pixel each way gives 170 by 200 samples. A difference of up to 12 between
    // channels still counts as grey, as JPEG does not restore colours exactly.
    for (int y = 0; y < logo.height(); y += 3) {
        for (int x = 0; x < logo.width(); x += 3) {
            const QColor c = logo.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) > 12 || std::abs(c.green() - c.blue()) > 12)
                ++coloured;
            if (c.lightness() > 245) {
                ++white;
            } else if (c.lightness() > 150 && c.lightness() < 215) {
                ++grey;
            }
        }
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(white, grey * 4) << "mostly white background";
    EXPECT_GT(grey, 1000) << "a light-grey drawing";
    // The same address twice: the logo is kept between calls.
    EXPECT_EQ(&vextan::app::logoImage(), &vextan::app::logoImage());
    EXPECT_EQ(vextan::app::logoImage().size(), QSize(510, 598));
}

TEST(JpegImage, ADamagedFileGivesANullImageAndTheProcessGoesOn) {
    vextan::test::guiApp();
    const QByteArray good = logoFile();
    QByteArray notStartingAsJpeg = good;
    notStartingAsJpeg[0] = 'X';
    // Height 0 in the frame header.
    QByteArray emptyFrame = good;
    // FF C0 starts a baseline frame header: two bytes of length and one of precision follow the
    // marker, so the height stands at offsets 5 and 6.
    const qsizetype frame = emptyFrame.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    emptyFrame[frame + 5] = '\x00';
    emptyFrame[frame + 6] = '\x00';
    const QByteArray inputs[] = {
        QByteArray(), QByteArray("GIF89a not a jpeg at all"), good.left(2), notStartingAsJpeg,
        emptyFrame,
    };
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.size());
        QString error;
        const QImage image = decodeJpeg(input, &error);
        EXPECT_TRUE(image.isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    // Still here: the decoder's errors came back as results, and it still works.
    EXPECT_FALSE(decodeJpeg(good).isNull());
}

TEST(JpegImage, ATruncatedFileIsShownAsFarAsItGoes) {
    vextan::test::guiApp();
    const QByteArray good = logoFile();
    // The header lies in the first half, so the size is known although the picture data ends
    // early.
    const QImage image = decodeJpeg(good.left(good.size() / 2));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(510, 598));
}

}  // namespace

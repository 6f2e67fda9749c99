/*
 * Reads the embedded JPEG once, on the first call, and hands that same image to later callers.
 */
#include "logo.h"

#include <QFile>

#include "jpeg_image.h"

namespace vextan::app {

const QImage& logoImage() {
    static const QImage image = [] {
        QFile file(QStringLiteral(":/vextan/logo.jpg"));
        if (!file.open(QIODevice::ReadOnly)) return QImage();
        return decodeJpeg(file.readAll());
    }();
    return image;
}

}  // namespace vextan::app

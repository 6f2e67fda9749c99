#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vextan::app {

/// Decodes a JPEG file held in memory with libjpeg. A damaged or foreign file
/// gives a null image and, when `error` is given, libjpeg's message; it never ends
/// the process (libjpeg's default error handler would call exit()).
QImage decodeJpeg(const QByteArray& data, QString* error = nullptr);

}  // namespace vextan::app

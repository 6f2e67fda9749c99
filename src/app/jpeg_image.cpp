#include "jpeg_image.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

namespace vextan::app {

namespace {

/// Pictures larger than this are refused rather than allocated.
constexpr std::size_t kMaxPixels = std::size_t{64} * 1024 * 1024;

/// libjpeg's state for one decode. It lives in the caller's frame, so that the
/// jump back from the error handler finds every field as it was last written.
struct Decoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    unsigned char* pixels;
    unsigned width;
    unsigned height;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* decoder = reinterpret_cast<Decoder*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, decoder->message);
    std::longjmp(decoder->jump, 1);
}

/// Warnings (a truncated file, extraneous bytes) are not worth a line on stderr:
/// libjpeg fills what is missing and the picture is shown as far as it goes.
void onMessage(j_common_ptr /*cinfo*/) {}

/// Runs the whole decode. No object with a destructor lives in this frame, so the
/// jump from onError skips nothing that needs cleaning up; what libjpeg allocated
/// is released by jpeg_destroy_decompress and the pixels by free().
bool decode(Decoder* d, const unsigned char* data, unsigned long size) {
    d->cinfo.err = jpeg_std_error(&d->errorManager);
    d->errorManager.error_exit = onError;
    d->errorManager.output_message = onMessage;
    d->cinfo.client_data = d;
    d->pixels = nullptr;
    if (setjmp(d->jump) != 0) {
        jpeg_destroy_decompress(&d->cinfo);
        std::free(d->pixels);
        d->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    d->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->cinfo);
    d->width = d->cinfo.output_width;
    d->height = d->cinfo.output_height;
    const std::size_t rowBytes = std::size_t{d->width} * 3;
    if (d->cinfo.output_components != 3 || d->width == 0 || d->height == 0 ||
        std::size_t{d->width} * d->height > kMaxPixels) {
        std::snprintf(d->message, sizeof d->message, "unsupported picture of %u x %u", d->width,
                      d->height);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    d->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * d->height));
    if (d->pixels == nullptr) {
        std::snprintf(d->message, sizeof d->message, "out of memory");
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = d->pixels + rowBytes * d->cinfo.output_scanline;
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    return true;
}

}  // namespace

QImage decodeJpeg(const QByteArray& data, QString* error) {
    Decoder decoder{};
    const bool ok = decode(&decoder, reinterpret_cast<const unsigned char*>(data.constData()),
                           static_cast<unsigned long>(data.size()));
    if (!ok) {
        if (error != nullptr) *error = QString::fromLatin1(decoder.message);
        return {};
    }
    const auto width = static_cast<int>(decoder.width);
    const auto height = static_cast<int>(decoder.height);
    QImage image(width, height, QImage::Format_RGB888);
    const std::size_t rowBytes = std::size_t{decoder.width} * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), decoder.pixels + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    }
    std::free(decoder.pixels);
    if (error != nullptr) error->clear();
    return image;
}

}  // namespace vextan::app

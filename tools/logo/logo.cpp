// Draws the Vextan logo, a light-grey antenna mast sending arcs of radio waves to
// both sides on white, and writes it as a baseline JPEG of 510 x 598 pixels; with
// --icon SIZE, draws the program's icon from the same strokes as a PNG.
//
// Every stroke is a distance field (segment, arc, disc), so the edges come out
// smooth without a drawing library; the file is the same on every build.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int kWidth = 510;
constexpr int kHeight = 598;
constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x;
    double y;
};

/// One stroke of the drawing: a thick segment, a thick circular arc or a disc.
struct Stroke {
    enum class Kind { Segment, Arc, Disc } kind;
    Point a;           ///< segment start, or arc/disc centre
    Point b;           ///< segment end
    double radius;     ///< arc or disc radius
    double from;       ///< arc start angle, radians, counter-clockwise from +x
    double to;         ///< arc end angle
    double halfWidth;  ///< half the line width
};

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToArc(Point p, const Stroke& s) {
    // Image y grows downwards; angles are taken with y pointing up.
    const double angle = std::atan2(s.a.y - p.y, p.x - s.a.x);
    auto inRange = [&](double value) {
        double from = s.from;
        double to = s.to;
        while (value < from) value += 2 * kPi;
        while (to < from) to += 2 * kPi;
        return value <= to;
    };
    if (inRange(angle)) return std::fabs(std::hypot(p.x - s.a.x, p.y - s.a.y) - s.radius);
    const Point start{s.a.x + s.radius * std::cos(s.from), s.a.y - s.radius * std::sin(s.from)};
    const Point end{s.a.x + s.radius * std::cos(s.to), s.a.y - s.radius * std::sin(s.to)};
    return std::min(std::hypot(p.x - start.x, p.y - start.y), std::hypot(p.x - end.x, p.y - end.y));
}

double distanceTo(Point p, const Stroke& s) {
    switch (s.kind) {
        case Stroke::Kind::Segment:
            return distanceToSegment(p, s.a, s.b) - s.halfWidth;
        case Stroke::Kind::Arc:
            return distanceToArc(p, s) - s.halfWidth;
        case Stroke::Kind::Disc:
            return std::hypot(p.x - s.a.x, p.y - s.a.y) - s.radius;
    }
    return 1e9;
}

Stroke segment(Point a, Point b, double width) {
    return {Stroke::Kind::Segment, a, b, 0, 0, 0, width / 2};
}

Stroke arc(Point centre, double radius, double fromDegrees, double toDegrees, double width) {
    return {Stroke::Kind::Arc,     centre,   centre, radius, fromDegrees * kPi / 180,
            toDegrees * kPi / 180, width / 2};
}

Stroke disc(Point centre, double radius) {
    return {Stroke::Kind::Disc, centre, centre, radius, 0, 0, 0};
}

std::vector<Stroke> drawing() {
    std::vector<Stroke> strokes;
    const double cx = kWidth / 2.0;
    const Point tip{cx, 128};
    const double topY = 236;     // where the lattice begins under the antenna rod
    const double baseY = 590;    // foot of the mast
    const double topHalf = 12;   // half width of the lattice at its top
    const double baseHalf = 92;  // half width at its foot

    auto halfAt = [&](double y) {
        return topHalf + (baseHalf - topHalf) * (y - topY) / (baseY - topY);
    };

    // Antenna rod with a ball at the tip, and a short cross bar.
    strokes.push_back(segment({cx, topY}, {cx, tip.y + 8}, 7));
    strokes.push_back(disc(tip, 11));
    strokes.push_back(segment({cx - 20, topY - 24}, {cx + 20, topY - 24}, 5));

    // The two legs of the lattice mast.
    strokes.push_back(segment({cx - topHalf, topY}, {cx - baseHalf, baseY}, 9));
    strokes.push_back(segment({cx + topHalf, topY}, {cx + baseHalf, baseY}, 9));
    strokes.push_back(segment({cx - topHalf - 4, topY}, {cx + topHalf + 4, topY}, 7));

    // Horizontal struts and zig-zag bracing between them, denser towards the top.
    std::vector<double> levels{topY};
    for (double step = 34, y = topY; y + step < baseY; step *= 1.16) {
        y += step;
        levels.push_back(y);
    }
    levels.push_back(baseY);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const double y0 = levels[i - 1];
        const double y1 = levels[i];
        strokes.push_back(segment({cx - halfAt(y1), y1}, {cx + halfAt(y1), y1}, 5));
        const bool leftToRight = i % 2 == 1;
        const double sx = leftToRight ? -1 : 1;
        strokes.push_back(segment({cx + sx * halfAt(y0), y0}, {cx - sx * halfAt(y1), y1}, 4));
    }
    // Foot plate.
    strokes.push_back(segment({cx - baseHalf - 30, baseY + 2}, {cx + baseHalf + 30, baseY + 2}, 8));

    // Radio waves: four arcs on each side of the tip, thinner further out.
    for (int ring = 0; ring < 4; ++ring) {
        const double radius = 44 + ring * 40;
        const double width = 10 - ring * 1.5;
        strokes.push_back(arc(tip, radius, -38, 38, width));
        strokes.push_back(arc(tip, radius, 142, 218, width));
    }
    return strokes;
}

bool writeJpeg(const char* path, const std::vector<unsigned char>& rgb) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows; the buffer is only read.
        auto* row = const_cast<unsigned char*>(rgb.data()) +
                    static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3;
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

/// The program's icon: the same mast and waves in white on a blue tile with round
/// corners, on a transparent square of `size` pixels. The strokes are thickened to
/// at least a pixel so that the drawing still reads at 48 pixels.
std::vector<unsigned char> drawIcon(int size) {
    const std::vector<Stroke> strokes = drawing();
    // The drawing's extent: the outer waves to the sides and above the tip, the foot
    // plate below.
    constexpr double kLeft = 80;
    constexpr double kRight = 430;
    constexpr double kTop = 24;
    constexpr double kBottom = 598;
    const double scale = 0.78 * size / (kBottom - kTop);
    const double centreX = (kLeft + kRight) / 2;
    const double centreY = (kTop + kBottom) / 2;
    const double minHalfWidth = 0.6 / scale;
    const double corner = size * 0.18;
    const double half = size / 2.0;
    constexpr double kTileRgb[3] = {38, 84, 124};

    std::vector<unsigned char> rgba(static_cast<std::size_t>(size) *
                                    static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance to the tile, a square with round corners filling the icon.
            const double qx = std::fabs(x + 0.5 - half) - (half - corner);
            const double qy = std::fabs(y + 0.5 - half) - (half - corner);
            const double tileDistance = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                                        std::min(std::max(qx, qy), 0.0) - corner;
            const double tile = std::clamp(0.5 - tileDistance, 0.0, 1.0);

            const Point p{centreX + (x + 0.5 - half) / scale, centreY + (y + 0.5 - half) / scale};
            double nearest = 1e9;
            for (Stroke s : strokes) {
                if (s.kind == Stroke::Kind::Disc) {
                    s.radius = std::max(s.radius, minHalfWidth);
                } else {
                    s.halfWidth = std::max(s.halfWidth, minHalfWidth);
                }
                nearest = std::min(nearest, distanceTo(p, s));
            }
            const double ink = std::clamp(0.5 - nearest * scale, 0.0, 1.0) * tile;
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                    static_cast<std::size_t>(x)) *
                                   4;
            for (int c = 0; c < 3; ++c) {
                rgba[at + static_cast<std::size_t>(c)] = static_cast<unsigned char>(
                    std::lround(kTileRgb[c] + (255 - kTileRgb[c]) * ink));
            }
            rgba[at + 3] = static_cast<unsigned char>(std::lround(255 * tile));
        }
    }
    return rgba;
}

bool writePng(const char* path, int size, const std::vector<unsigned char>& rgba) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "%s: cannot write the PNG file\n", path);
        return false;
    }
    png_init_io(png, file);
    const auto side = static_cast<png_uint_32>(size);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        // libpng takes non-const rows; the buffer is only read.
        auto* row = const_cast<unsigned char*>(rgba.data()) +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(size) * 4;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::vector<unsigned char> drawLogo() {
    const std::vector<Stroke> strokes = drawing();
    constexpr double kWhite = 255;
    constexpr double kGrey = 190;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Point p{x + 0.5, y + 0.5};
            double nearest = 1e9;
            for (const Stroke& s : strokes) nearest = std::min(nearest, distanceTo(p, s));
            const double coverage = std::clamp(0.5 - nearest, 0.0, 1.0);
            const auto level =
                static_cast<unsigned char>(std::lround(kWhite - (kWhite - kGrey) * coverage));
            const std::size_t at =
                (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
            rgb[at] = level;
            rgb[at + 1] = level;
            rgb[at + 2] = level;
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return writeJpeg(argv[1], drawLogo()) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
        char* end = nullptr;
        const long size = std::strtol(argv[2], &end, 10);
        if (*end == '\0' && size >= 16 && size <= 1024) {
            const int side = static_cast<int>(size);
            return writePng(argv[3], side, drawIcon(side)) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "usage: %s OUTPUT.jpg\n       %s --icon SIZE OUTPUT.png\n", argv[0],
                 argv[0]);
    return 2;
}

#include "render/title_raster.hpp"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace ribbonfall::render {

namespace {

// At 72 dots per inch a point is a pixel, so font sizes in pixels need no
// rounding (QFont::setPixelSize takes whole pixels only).
constexpr int dots_per_meter_at_72_dpi = 2835;

QImage point_is_pixel_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(dots_per_meter_at_72_dpi);
    image.setDotsPerMeterY(dots_per_meter_at_72_dpi);
    return image;
}

// Characters (code points) of UTF-8 text; a stray continuation byte is not one.
std::size_t characters_in(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

std::string whole_pixels(double size) {
    return std::to_string(static_cast<long long>(std::llround(std::min(size, 1e15))));
}

}  // namespace

std::string title_excerpt(std::string_view text) {
    constexpr std::size_t shown = 12;
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80 && count++ == shown) break;
    }
    std::string excerpt = "“";
    excerpt.append(text.substr(0, end));
    if (end < text.size()) excerpt += "…";
    excerpt += "”";
    return excerpt;
}

void ensure_gui_application() {
    static std::once_flag made;
    std::call_once(made, [] {
        if (QCoreApplication::instance() != nullptr) return;
        // Our own application draws only: its notes on the desktop it lacks
        // (no runtime folder, no screen) mean nothing to someone rendering.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        // Kept for the life of the process, as Qt wants its arguments to be.
        static int argc = 3;
        static char name[] = "ribbonfall";
        static char platform_flag[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, platform_flag, platform, nullptr};
        new QGuiApplication(argc, argv);  // never destroyed: threads may still draw at exit
    });
}

TitleDrawer::TitleDrawer(std::string family, double outline_width)
    : family_(std::move(family)), outline_width_(outline_width) {}

Result<TitleRaster, std::string> TitleDrawer::draw(std::string_view text, std::string_view colour, double pixel_size,
                                                   int y_quarter) const {
    using R = Result<TitleRaster, std::string>;
    TitleRaster raster;
    if (text.empty() || !(pixel_size > 0)) return R::success(std::move(raster));
    const auto too_large = [&] {
        return R::failure("title too large to draw: " + title_excerpt(text) + " at " + whole_pixels(pixel_size) +
                          " px");
    };
    // Checked before Qt sees the text: its shaping and outlines grow with both.
    if (pixel_size > max_title_side) return too_large();
    if (const std::size_t characters = characters_in(text); characters > max_title_characters) {
        return R::failure("title too long to draw: " + title_excerpt(text) + " has " + std::to_string(characters) +
                          " characters, at most " + std::to_string(max_title_characters));
    }

    const QImage device = point_is_pixel_image(1, 1);
    QFont font(QString::fromStdString(family_), -1);
    font = QFont(font, &device);
    font.setPointSizeF(pixel_size);
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetricsF metrics(font, &device);
    const double advance = metrics.horizontalAdvance(qtext);
    // Centred as the page's canvas centres it: half the advance to the left,
    // and the baseline so that the middle of ascent and descent sits on the point.
    const double baseline = (metrics.ascent() - metrics.descent()) / 2.0;
    QPainterPath path;
    path.addText(QPointF(-advance / 2.0, baseline), font, qtext);
    const QRectF box = path.boundingRect();
    if (box.isEmpty()) return R::success(std::move(raster));

    const double margin = outline_width_ / 2.0 + 2.0;
    const double wide = box.width() + 2 * margin + 2;
    const double high = box.height() + 2 * margin + 3;
    if (!(wide <= max_title_side && high <= max_title_side && wide * high <= static_cast<double>(max_title_pixels))) {
        return too_large();
    }
    raster.origin_x = static_cast<int>(std::ceil(margin - box.left()));
    raster.origin_y = static_cast<int>(std::ceil(margin - box.top()));
    raster.width = raster.origin_x + static_cast<int>(std::ceil(box.right() + margin));
    raster.height = raster.origin_y + static_cast<int>(std::ceil(box.bottom() + margin)) + 1;
    const QColor fill(QString::fromUtf8(colour.data(), static_cast<qsizetype>(colour.size())));
    raster.colour = fill.isValid() ? (fill.rgb() & 0xffffff) : 0xffffff;

    // Drawn with a white fill: red is then the fill's coverage, alpha the whole title's.
    const auto no_memory = [&] {
        return R::failure("cannot render: no memory to draw " + title_excerpt(text) + " (" +
                          std::to_string(raster.width) + "x" + std::to_string(raster.height) + " pixels)");
    };
    QImage image = point_is_pixel_image(raster.width, raster.height);
    if (image.isNull()) return no_memory();  // Qt's answer when the pixels cannot be had
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(raster.origin_x, raster.origin_y + y_quarter / 4.0);
        if (outline_width_ > 0) {
            painter.strokePath(path, QPen(Qt::black, outline_width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        painter.fillPath(path, QColor(Qt::white));
    }
    try {
        raster.coverage.resize(static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height));
        raster.spans.reserve(static_cast<std::size_t>(raster.height));
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
    for (int row = 0; row < raster.height; ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        std::uint16_t* out =
            raster.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(raster.width);
        for (int x = 0; x < raster.width; ++x) {
            out[x] = TitleRaster::cover(static_cast<std::uint32_t>(qAlpha(pixels[x])),
                                        static_cast<std::uint32_t>(qRed(pixels[x])));
        }
    }
    raster.find_spans();
    return R::success(std::move(raster));
}

}  // namespace ribbonfall::render

/*
 * Paints the launch view and the branding mark, which is also available to other pages as a free
 * function. Showing the view starts or resumes one endless animation, each of its steps requests a
 * repaint, and paintEvent derives every moving part from the animation's current value. Hiding the
 * view pauses it, so nothing is repainted in vain. The mark's shadow and its rounded picture are
 * costly to make, so they are built on first use and then taken from a cache shared by all
 * callers.
 */
#include "AppLaunchExperience.h"

#include "ui/Effects.h"
#include "ui/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

const QColor pillFill{0xFF, 0xF8, 0xEC};
const QColor pillOutline{0xE5, 0xD9, 0xC8};

// One pass of a running-average blur over rows (step 1) or columns (step = width) of an alpha plane.
void boxBlurPass(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    std::vector<float> line(static_cast<size_t>(length));
    const float window = float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* start = plane.data() + (horizontal ? size_t(l) * size_t(width) : size_t(l));
        // The line is copied first because results are written back into the plane while later
        // sums still need the unblurred values.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[size_t(i) * size_t(step)];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.f;
        for (int i = 0; i < length; ++i) {
            start[size_t(i) * size_t(step)] = sum / window;
            // Moving the window one cell drops the leftmost value and adds the next one on the
            // right, so the cost per cell does not depend on the radius.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < length)
                sum += line[size_t(in)];
        }
    }
}

// A rounded box's shadow: the box filled with color and blurred like a Gaussian of the blur radius (three
// box passes). The image is larger than the box by margin on every side.
QImage shadowImage(QSizeF box, double radius, const QColor& color, double blur, int& margin) {
    const double sigma = blur * 0.57735 + 0.5;
    // Leaves room for the blur to fade out. A blur of 26 gives a sigma of about 15.5 and a margin
    // of 47, while three passes with the box radius of 15 computed below reach 45 pixels.
    margin = int(std::ceil(sigma * 3));
    const int width = int(std::ceil(box.width())) + 2 * margin;
    const int height = int(std::ceil(box.height())) + 2 * margin;
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), box), radius, radius);
    }
    std::vector<float> plane(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[size_t(y) * size_t(width) + size_t(x)] = row[x] / 255.f;
    }
    // Three box passes of width 2r + 1 have a variance of 3 * ((2r + 1)^2 - 1) / 12; setting that
    // equal to sigma squared and solving for r gives this formula. A sigma of 15.5 gives r = 15.
    // At least 1, so that a small blur still softens the edge.
    const int boxRadius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(plane, width, height, boxRadius, true);
        boxBlurPass(plane, width, height, boxRadius, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = plane[size_t(y) * size_t(width) + size_t(x)] * float(color.alphaF());
            // The format stores premultiplied colours, so each channel must be scaled by the alpha
            // before it is written.
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(a * 255))));
        }
    }
    return shadow;
}

// The branding image scaled to the box at the device's resolution, with its corners cut round. The
// source is decoded for this alone: the result is cached, the source is not kept.
QPixmap roundedLogo(QSizeF box, double radius, double pixelRatio) {
    const QSize pixels(int(std::ceil(box.width() * pixelRatio)), int(std::ceil(box.height() * pixelRatio)));
    // The longer side in device pixels decides: a box of 108 needs 216 at a ratio of 2 and takes
    // the small picture, but 324 at a ratio of 3 and takes the large one.
    const QPixmap source(std::max(pixels.width(), pixels.height()) <= brandingImageSmallPixels
                             ? brandingImageSmallResource
                             : brandingImageResource);
    QPixmap rounded(pixels);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    // The pixmap still has a ratio of 1 here, so the painter works in device pixels and the radius
    // has to be scaled too.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * pixelRatio, radius * pixelRatio);
    // If the picture cannot be loaded, the mark is a plain rounded box in the seed colour.
    if (!source.isNull())
        painter.fillPath(path,
                         QBrush(source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    else
        painter.fillPath(path, ui::palette::seed);
    painter.end();
    // Set only after painting; from here on the pixmap reports its size in logical units and fills
    // the box it was made for.
    rounded.setDevicePixelRatio(pixelRatio);
    return rounded;
}

} // namespace

void paintLaunchBackground(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, ui::linearGradient(rect, {QColor(0xF7, 0xF3, 0xEC), QColor(0xF1, 0xE8, 0xDA),
                                                     QColor(0xEA, 0xF0, 0xEC)}));
}

void paintBrandingMark(QPainter& painter, const QRectF& box, double radius, double shadowOpacity,
                       double shadowOffset, double shadowBlur) {
    // Both pictures are cached: the launch animation paints them at every frame.
    struct Cached {
        QImage shadow;
        int margin = 0;
        QPixmap logo;
    };
    static QHash<QString, Cached> cache;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key must name every value that changes the two pictures. The shadow offset is left out
    // because it only moves the finished shadow, and the painter's scale is left out so that the
    // breathing emblem finds the same entry at every frame.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(shadowOpacity)
                            .arg(shadowBlur)
                            .arg(ratio);
    auto found = cache.find(key);
    if (found == cache.end()) {
        Cached entry;
        entry.shadow = shadowImage(box.size(), radius, ui::withOpacity(ui::palette::seed, shadowOpacity),
                                   shadowBlur, entry.margin);
        entry.logo = roundedLogo(box.size(), radius, ratio);
        found = cache.insert(key, entry);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is larger than the box by the margin, so it starts that much further left and up,
    // then moves down by the offset.
    painter.drawImage(box.topLeft() + QPointF(-found->margin, shadowOffset - found->margin), found->shadow);
    painter.drawPixmap(box.topLeft(), found->logo);
    painter.restore();
}

AppLaunchExperience::AppLaunchExperience(QWidget* parent)
    : QWidget(parent) {
    // Qt then does not clear the widget before painting, so paintEvent has to cover the whole
    // rectangle, which the background gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double AppLaunchExperience::value() const {
    return controller_ ? controller_->currentValue().toDouble() : 0.0;
}

void AppLaunchExperience::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With animations switched off the view stays still at v = 0 rather than spinning a zero-length loop.
    if (!controller_ && ui::Effects::scaled(periodMilliseconds) > 0) {
        // Created at the first show that finds animations on, and kept afterwards; the duration is
        // read only here, so a later change of the scale does not reach a running controller.
        controller_ = new QVariantAnimation(this);
        controller_->setStartValue(0.0);
        controller_->setEndValue(1.0);
        controller_->setDuration(ui::Effects::scaled(periodMilliseconds));
        controller_->setLoopCount(-1);
        connect(controller_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        controller_->start();
    } else if (controller_ && controller_->state() == QAbstractAnimation::Paused) {
        controller_->resume();
    }
}

void AppLaunchExperience::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (controller_ && controller_->state() == QAbstractAnimation::Running)
        controller_->pause();
}

void AppLaunchExperience::paintEvent(QPaintEvent*) {
    using ui::palette::seed;
    using ui::palette::softGold;
    const double v = value();
    // Starts and ends at 0 over one period, so whatever follows s passes from one loop to the next
    // without a jump.
    const double s = std::sin(2 * std::numbers::pi * v);
    const double width = this->width();
    const double height = this->height();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLaunchBackground(painter, rect());

    // Decorative circles against the edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(seed, 0.08));
    painter.drawEllipse(QRectF(-40, -80, 220, 220));
    painter.setBrush(ui::withOpacity(softGold, 0.15));
    // The right edge lies 30 pixels beyond the view and the bottom edge 70, so the circle is cut
    // off by the corner.
    painter.drawEllipse(QRectF(width + 30 - 240, height + 70 - 240, 240, 240));
    painter.setBrush(ui::withOpacity(softGold, 0.55));
    painter.drawEllipse(QRectF(width - 64 - 18, 100 + 12 * s, 18, 18));

    // The centred column: emblem, wordmark, pill, dots.
    QFont wordFont = font();
    wordFont.setPixelSize(ui::pixelSize(ui::TextStyle::headlineMedium));
    wordFont.setWeight(QFont::ExtraBold);
    wordFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    QFont pillFont = font();
    pillFont.setPixelSize(ui::pixelSize(ui::TextStyle::labelLarge));
    pillFont.setWeight(QFont::ExtraBold);
    const QFontMetricsF wordMetrics(wordFont);
    const QFontMetricsF pillMetrics(pillFont);
    const QString word = QStringLiteral("Velmora");
    const QString motto = QStringLiteral("Study. Move. Settle.");
    const double emblem = 168;
    const double pillHeight = pillMetrics.height() + 16;
    const double pillWidth = pillMetrics.horizontalAdvance(motto) + 28;
    const double dotHeight = 6;
    // The sum of all heights and gaps, used to centre the column. The steps that advance y below
    // repeat the same gaps, so a changed gap must be changed in both places.
    const double column = emblem + 28 + wordMetrics.height() + 10 + pillHeight + 24 + dotHeight;
    const double centreX = width / 2;
    double y = (height - column) / 2;

    const QPointF centre(centreX, y + emblem / 2);
    painter.save();
    // The origin moves to the emblem's centre first, so that the scaling grows the ring around its
    // middle.
    painter.translate(centre);
    // The ring follows v itself: it grows from 0.92 to 1.2 while its opacity rises from 0.1 to
    // 0.2, then starts again with the next loop.
    painter.scale(0.92 + 0.28 * v, 0.92 + 0.28 * v);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ui::withOpacity(seed, 0.1 + 0.1 * v), 1.4));
    // Inset by half the pen width, so that the outer edge of the stroke is exactly 168 across
    // before scaling.
    painter.drawEllipse(QRectF(-84 + 0.7, -84 + 0.7, 168 - 1.4, 168 - 1.4));
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(seed, 0.08));
    painter.drawEllipse(centre, 68, 68);
    painter.save();
    painter.translate(centre);
    painter.scale(1 + 0.035 * s, 1 + 0.035 * s);
    paintBrandingMark(painter, QRectF(-54, -54, 108, 108), 34, 0.22, 16, 26);
    painter.restore();
    y += emblem + 28;

    painter.setFont(wordFont);
    painter.setPen(ui::palette::ink);
    painter.drawText(QRectF(28, y, std::max(0.0, width - 56), wordMetrics.height()), Qt::AlignCenter, word);
    y += wordMetrics.height() + 10;

    const QRectF pill(centreX - pillWidth / 2, y, pillWidth, pillHeight);
    painter.setPen(QPen(pillOutline, 1));
    painter.setBrush(pillFill);
    // Half a pixel inwards, so that the outline of width 1 stays inside the pill's rectangle.
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pillHeight / 2, pillHeight / 2);
    painter.setFont(pillFont);
    painter.setPen(seed);
    painter.drawText(pill, Qt::AlignCenter, motto);
    y += pillHeight + 24;

    // Three breathing dots: the teal middle one follows s, each gold one its own phase.
    const double widths[3] = {22, 30, 22};
    // Half of the row's total width of 90 + 2 * 4 = 98, so it has to be kept in step with the
    // widths above and the gap of 8 below.
    double x = centreX - (22 + 8 + 30 + 8 + 22) / 2.0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        double opacity = 0.4 + 0.18 * s;
        QColor colour = seed;
        if (i != 1) {
            colour = softGold;
            // Each gold dot swings between 0.2 and 0.9. The index shifts the phase: at v = 0 the
            // first dot is at 0.55 and the last, 0.32 of a period ahead, at about 0.87.
            opacity = 0.55 + 0.35 * std::sin(2 * std::numbers::pi * std::fmod(v + 0.16 * i, 1.0));
        }
        painter.setBrush(ui::withOpacity(colour, opacity));
        painter.drawRoundedRect(QRectF(x, y, widths[i], dotHeight), dotHeight / 2, dotHeight / 2);
        x += widths[i] + 8;
    }
}

/*
 * Wraps plain text into lines at a given width, cuts the last allowed line with an ellipsis, and
 * both measures and paints from that list of lines. Measuring and painting go through
 * layoutLines(), which keeps results by text, font, width and line limit and calls cutLines() when
 * it has none that match. The widths passed to it exclude the margins. The line height is not part
 * of the key, as it spreads the lines without changing where they break.
 */
#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace ui {

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , maxLines_(qMax(0, maxLines)) {
    setTextFormat(Qt::PlainText);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setMaxLines(int maxLines) {
    maxLines_ = qMax(0, maxLines);
    updateGeometry();
    update();
}

void ElidedLabel::setLineHeight(double factor) {
    // A factor of zero or less falls back to the font's own spacing, so the step between lines
    // stays positive.
    lineHeight_ = factor > 0 ? factor : 1.0;
    updateGeometry();
    update();
}

int ElidedLabel::lineStep() const {
    // Rounded up to whole pixels, so that heightForWidth() and paintEvent() advance by the same
    // amount: a spacing of 17.2 at a factor of 1.5 is 25.8 and gives 26.
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * lineHeight_));
}

QStringList ElidedLabel::layoutLines(int width, bool* elided) const {
    const Laid& laid = laid_.get(LaidKey{text(), font(), width, maxLines_}, [&] {
        Laid fresh;
        fresh.lines = cutLines(text(), width, &fresh.elided);
        return fresh;
    });
    if (elided)
        *elided = laid.elided;
    return laid.lines;
}

QStringList ElidedLabel::cutLines(const QString& content, int width, bool* elided) const {
    *elided = false;
    if (content.isEmpty())
        return {};
    const QFontMetricsF metrics(font());
    // A label narrower than its margins asks for zero or less; one pixel keeps the layout and the
    // character limit below positive.
    width = qMax(1, width);
    QStringList lines;
    // Explicit line breaks start new paragraphs; each wraps on its own.
    const QStringList paragraphs = content.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QPair<int, int>> ranges;
        // One line past the limit tells that more follow; the text beyond it is never shaped.
        const qsizetype room = maxLines_ > 0 ? maxLines_ - lines.size() + 1 : -1;
        // With a limit of 3 and one line already taken, room is 3: two more lines may show, and
        // the third only proves that text follows. Without a limit room is -1, which no size
        // equals, so the whole paragraph is laid out.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ranges.append({line.textStart(), line.textLength()});
            if (ranges.size() == room)
                break;
        }
        layout.endLayout();
        // Each paragraph yields at least one range, so a blank line between two breaks keeps its
        // height.
        if (ranges.isEmpty())
            ranges.append({0, 0});
        for (int i = 0; i < ranges.size(); ++i) {
            const bool lastAllowed = maxLines_ > 0 && lines.size() == maxLines_ - 1;
            const bool moreFollow = i + 1 < ranges.size() || p + 1 < paragraphs.size();
            if (lastAllowed && moreFollow) {
                // The rest of the text on one line, cut with an ellipsis. No glyph is narrower than
                // half a pixel, so no more characters than twice the width can show.
                QString rest = paragraph.mid(ranges[i].first);
                for (int q = p + 1; q < paragraphs.size() && rest.size() <= 2 * width; ++q)
                    rest += QLatin1Char(' ') + paragraphs[q];
                rest = rest.simplified().left(2 * width + 1);
                QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
                // The joined rest may fit on one line when only line breaks separated it; the mark
                // is then added by hand so that the cut still shows. With a limit of 2 and room
                // enough, "a", "b" and "c" on lines of their own become "a" and "b c …".
                if (cut == rest)
                    cut = metrics.elidedText(rest + QStringLiteral(" \u2026"), Qt::ElideRight, width);
                lines.append(cut);
                *elided = true;
                return lines;
            }
            // A wrapped line ends with the space it broke at, which would shift right-aligned or
            // centred text. Trimming also drops an indent at the paragraph's start.
            lines.append(paragraph.mid(ranges[i].first, ranges[i].second).trimmed());
        }
    }
    return lines;
}

QStringList ElidedLabel::linesForWidth(int width) const {
    const QMargins m = contentsMargins();
    return layoutLines(width - m.left() - m.right(), nullptr);
}

bool ElidedLabel::isElided() const {
    bool elided = false;
    layoutLines(contentsRect().width(), &elided);
    return elided;
}

const ElidedLabel::Measured& ElidedLabel::measured() const {
    // Depends on text and font alone, so resizing the label does not measure again.
    return measured_.get(MeasuredKey{text(), font()}, [&] {
        const QFontMetricsF metrics(font());
        const QStringList paragraphs = text().split(QLatin1Char('\n'));
        qreal widest = 0;
        for (const QString& paragraph : paragraphs)
            widest = qMax(widest, metrics.horizontalAdvance(paragraph));
        return Measured{widest, paragraphs.size() == 1};
    });
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int available = width - m.left() - m.right();
    // One line needs no layout: a label of one line, or a text of one paragraph that fits.
    const Measured& text = measured();
    // An empty text counts as one paragraph of no width, so it takes this short way and keeps the
    // height of one line.
    const bool oneLine = maxLines_ == 1 || (text.oneParagraph && text.width <= qMax(1, available));
    const int lines = oneLine ? 1 : qMax<qsizetype>(1, layoutLines(available, nullptr).size());
    return lines * lineStep() + m.top() + m.bottom();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // The spare pixel keeps a text at its own hint from wrapping over a fraction: 80.3 gives 82
    // plus the margins.
    const int width = int(std::ceil(measured().width)) + 1 + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetricsF metrics(font());
    const int width =
        int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W\u2026")))) + m.left() + m.right();
    // Room for a wide letter and the ellipsis, but no more than the whole text needs, so a very
    // short label is not forced wider than itself.
    return {qMin(width, sizeHint().width()), lineStep() + m.top() + m.bottom()};
}

bool ElidedLabel::event(QEvent* event) {
    // A tooltip set by the caller is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isElided())
            // Escaped: a tooltip that looks like markup would be drawn as rich text.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               Qt::convertFromPlainText(text(), Qt::WhiteSpaceNormal), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    const int step = lineStep();
    // Half of the extra line height goes above the glyphs: a step of 26 with a font height of 18
    // moves the text down by 4.
    const int leading = int((step - metrics.height()) / 2);
    int y = area.top();
    for (const QString& line : layoutLines(area.width(), nullptr)) {
        // A line may stick out by up to half a step, and the first is drawn in any case. With a
        // step of 20, the third line ends at 60: an area 50 high allows 50 + 10 and draws it, one
        // 49 high does not.
        if (y + step > area.bottom() + 1 + step / 2 && y != area.top())
            break;
        const QRect box(area.left(), y + leading, area.width(), int(std::ceil(metrics.height())));
        painter.drawText(box, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                         line);
        y += step;
    }
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

} // namespace ui

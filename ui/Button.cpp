/*
 * Draws a push button whose background comes from the style and whose icon, label, progress ring
 * and focus ring it paints itself. Measuring and painting share labelBounds and glyphSpace, so the
 * size hints agree with what paintEvent draws. The size methods turn a content size into a button
 * size through sizeForContent; contentIn goes the other way and places icon and label inside the
 * style's content rectangle.
 */
#include "ui/Button.h"

#include "ui/Effects.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

// Used for both measuring and drawing; with different flags the text could wrap differently from
// the space kept for it.
constexpr int labelFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

const char* variantName(Button::Variant variant) {
    switch (variant) {
    case Button::Variant::filled:
        return "filled";
    case Button::Variant::outlined:
        return "outlined";
    case Button::Variant::text:
        return "text";
    }
    return "text";
}

} // namespace

Button::Button(const QString& text, Variant variant, Icon icon, QWidget* parent)
    : QPushButton(text, parent)
    , variant_(variant)
    , glyph_(icon) {
    setProperty("variant", QString::fromLatin1(variantName(variant)));
    setCursor(Qt::PointingHandCursor);
    // It may be squeezed below its one-line width (its label then wraps) and is as tall as its lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Button::setGlyph(Icon icon) {
    glyph_ = icon;
    updateGeometry();
    update();
}

void Button::setSpinning(bool spinning) {
    if (spinning == spinning_)
        return;
    spinning_ = spinning;
    // The ring turns only while animations run at all (tests set them to zero).
    if (spinning_ && Effects::durationScale() > 0) {
        if (!spinTimer_) {
            spinTimer_ = new QTimer(this);
            connect(spinTimer_, &QTimer::timeout, this, [this] {
                // 30 degrees each 80 ms is a full turn in 12 ticks, just under a second; 330 wraps
                // to 0.
                spinAngle_ = (spinAngle_ + 30) % 360;
                update();
            });
        }
        spinTimer_->start(80);
    } else if (spinTimer_) {
        spinTimer_->stop();
    }
    // The ring takes up icon space even on a button without an icon, so the size hint can change.
    updateGeometry();
    update();
}

void Button::setTrailingGlyph(bool trailing) {
    trailing_ = trailing;
    update();
}

void Button::setDestructive(bool destructive) {
    if (destructive == destructive_)
        return;
    destructive_ = destructive;
    setProperty("destructive", destructive);
    // The style sheet reads the property only when the button is polished again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// Disabled wins over the rest. A filled button keeps its white label when destructive, as its
// background carries the red.
QColor Button::contentColor() const {
    if (!isEnabled())
        return withOpacity(palette::ink, 0.38);
    if (variant_ == Variant::filled)
        return palette::white;
    return destructive_ ? palette::danger : palette::seed;
}

bool Button::showsGlyph() const {
    return spinning_ || !glyph_.isNull();
}

int Button::glyphSpace() const {
    if (!showsGlyph())
        return 0;
    // The gap belongs between icon and label, so a button with no text takes only the icon's size.
    return text().isEmpty() ? buttonIconSize : buttonIconSize + iconGap;
}

QRect Button::labelBounds(int width) const {
    if (text().isEmpty())
        return {};
    // Text, font and width together determine the result, so they form the key. The huge height
    // leaves the number of lines open, and a width of 0 or less, from a button narrower than its
    // padding and icon, is raised to 1.
    return labelBounds_.get(LabelKey{text(), font(), width}, [&] {
        return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), labelFlags, text());
    });
}

QSize Button::sizeForContent(QSize contentSize) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The icon is already counted in contentSize; left in the option, the style could add it
    // again.
    option.icon = QIcon();
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contentSize, this);
}

int Button::chromeWidth() const {
    return sizeForContent(QSize(0, 0)).width();
}

QSize Button::sizeHint() const {
    // Measured as the label is laid out: the rounded advance can be narrower than the laid-out line,
    // which would wrap the label of a button at its own width.
    const QRect label = labelBounds(1 << 20);
    const int height = std::max(label.height(), showsGlyph() ? buttonIconSize : 0);
    return sizeForContent(QSize(glyphSpace() + label.width(), height));
}

QSize Button::minimumSizeHint() const {
    // Squeezed, the label wraps between words; its longest word sets the least width.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    const QSize least = sizeForContent(QSize(glyphSpace() + widest, 0));
    // Only the width of least is used. At that width "Forgot password?" goes onto two lines, and
    // heightForWidth supplies the height for them.
    return QSize(least.width(), heightForWidth(least.width()));
}

int Button::heightForWidth(int width) const {
    const QRect label = labelBounds(width - chromeWidth() - glyphSpace());
    const int height = std::max(label.height(), showsGlyph() ? buttonIconSize : 0);
    return sizeForContent(QSize(0, height)).height();
}

// Centres icon, gap and label as one block. With contents 200 wide from x 0, 30 of glyph space and
// an 80-wide label, the block is 110 wide and starts at 45; the label lies at 75 with the icon on
// its left, or at 45 with the icon on its right.
Button::Content Button::contentIn(const QRect& contents) const {
    const int space = glyphSpace();
    const QRect bounds = labelBounds(contents.width() - space);
    // A word too long to wrap can measure wider than the space, so the label is cut to what is
    // left, never below 0.
    const int labelWidth = std::min(bounds.width(), std::max(0, contents.width() - space));
    const int blockWidth = space + labelWidth;
    const int left = contents.x() + (contents.width() - blockWidth) / 2;
    const int middle = contents.y() + contents.height() / 2;
    Content content;
    // True when the icon goes on the left: leading in a left-to-right layout, or trailing in a
    // right-to-left one.
    const bool glyphFirst = trailing_ == isRightToLeft();
    const int labelLeft = glyphFirst ? left + space : left;
    if (!text().isEmpty())
        content.label = QRect(labelLeft, middle - bounds.height() / 2, labelWidth, bounds.height());
    if (showsGlyph()) {
        const int iconLeft = glyphFirst ? left : left + labelWidth + (labelWidth > 0 ? iconGap : 0);
        content.icon = QRect(iconLeft, middle - buttonIconSize / 2, buttonIconSize, buttonIconSize);
    }
    return content;
}

Button::Content Button::content() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return contentIn(style()->subElementRect(QStyle::SE_PushButtonContents, &option, this));
}

void Button::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const Content placed = contentIn(style()->subElementRect(QStyle::SE_PushButtonContents, &option, this));
    const QColor color = contentColor();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    if (!placed.label.isEmpty())
        painter.drawText(placed.label, labelFlags, text());
    if (!placed.icon.isEmpty() && spinning_) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The arc spans 270 degrees, leaving a quarter open so the turning is visible; the negated
        // angle makes it turn clockwise.
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring = QRectF(placed.icon).adjusted(2, 2, -2, -2);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock.
        painter.drawArc(ring, -spinAngle_ * 16, 270 * 16);
        painter.restore();
    } else if (!placed.icon.isEmpty()) {
        painter.setFont(iconFont(buttonIconSize));
        painter.drawText(placed.icon, Qt::AlignCenter, glyph_.text());
    }

    // A keyboard user sees where the focus is; a click does not leave a ring behind.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(variant_ == Variant::filled ? palette::gold : palette::seed, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Half the height gives round ends up to a ring height of 40; a taller button keeps
        // corners of 20.
        const double radius = std::min(ring.height() / 2, 20.0);
        painter.drawRoundedRect(ring, radius, radius);
    }
}

} // namespace ui

/*
 * Gives the application its look in two layers and supplies helpers for building widgets in that
 * look. applyTheme installs ThemeStyle, which paints check boxes, radio buttons and drop-downs and
 * attaches event filters as widgets are polished, and then sets the palette, the font and a style
 * sheet on top of it. The label helpers end in setTextFont, which takes its sizes from pixelSize,
 * as the application font does. GradientFrame stands apart: it paints its gradient and border into
 * a pixmap and reuses that until a setter, the size or the pixel ratio changes.
 */
#include "Theme.h"

#include "ui/IconCodepoints.h"
#include "ui/TextLabel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

// Writes #AARRGGBB, so a colour's transparency survives into the style sheet; plain name() would
// drop it.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The destructive filled button repeats the disabled rule because its own colour rule is as
// specific as the general disabled one and comes later, so it would win.
QString styleSheet() {
    // Two arg calls fill the sheet: the first takes %1 to %9, the second %10 to %13. Each gives
    // its values to the lowest numbers still present, in order, so a number that vanished from the
    // sheet would shift the values after it onto the wrong rules. %2 is the accent, %4 and %5 the
    // disabled fill and text, %6 the borders, %7 the light wash, %8 and %9 the scroll handle, %10
    // the selected item, %11 to %13 the destructive colours.
    return QStringLiteral(R"(
QWidget { color: %1; }
QPushButton { border-radius: 20px; padding: 10px 20px; font-weight: 600; min-height: 20px; }
QPushButton[variant="filled"] { background: %2; color: white; border: none; }
QPushButton[variant="filled"]:hover { background: %3; }
QPushButton[variant="filled"]:disabled { background: %4; color: %5; }
QPushButton[variant="outlined"] { background: transparent; color: %2; border: 1px solid %6; }
QPushButton[variant="outlined"]:hover { background: %7; }
QPushButton[variant="outlined"]:disabled { color: %5; }
QPushButton[variant="text"] { background: transparent; color: %2; border: none; padding: 8px 12px;
    border-radius: 12px; }
QPushButton[variant="text"]:hover { background: %7; }
QPushButton[variant="text"]:disabled { color: %5; }
QPushButton[destructive="true"][variant="filled"] { background: %11; }
QPushButton[destructive="true"][variant="filled"]:hover { background: %12; }
QPushButton[destructive="true"][variant="filled"]:disabled { background: %4; color: %5; }
QPushButton[destructive="true"][variant="outlined"], QPushButton[destructive="true"][variant="text"] { color: %11; }
QPushButton[destructive="true"][variant="outlined"]:hover, QPushButton[destructive="true"][variant="text"]:hover { background: %13; }
QLineEdit { background: white; border: 1px solid %6; border-radius: 12px; padding: 10px 12px; }
QLineEdit:focus { border: 2px solid %2; }
QPlainTextEdit { background: white; border: 1px solid %6; border-radius: 12px; padding: 8px; }
QPlainTextEdit:focus { border: 2px solid %2; }
QLineEdit:disabled, QPlainTextEdit:disabled { color: %5; }
QComboBox QAbstractItemView { background: white; border: 1px solid %6; padding: 6px; outline: none; }
QComboBox QAbstractItemView::item { min-height: 36px; padding: 0px 10px; border-radius: 8px; }
QComboBox QAbstractItemView::item:hover { background: %7; }
QComboBox QAbstractItemView::item:selected { background: %10; color: %2; }
QComboBox QLineEdit { background: transparent; border: none; padding: 0px; }
QMenu { background: white; border: 1px solid %6; padding: 8px 6px; }
QMenu::item { padding: 12px 28px 12px 12px; border-radius: 10px; }
QMenu::item:selected { background: %10; color: %2; }
QMenu::item:disabled { color: %5; }
QMenu::icon { padding-left: 10px; }
QMenu::separator { height: 1px; background: %6; margin: 6px 10px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QCheckBox { spacing: 10px; }
QProgressBar { border: none; background: %7; height: 4px; border-radius: 2px; }
QProgressBar::chunk { background: %2; border-radius: 2px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; border: none; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; border: none; }
QScrollBar::handle { background: %8; border: 2px solid transparent; border-radius: 5px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %9; }
QScrollBar::handle:vertical { min-height: 36px; }
QScrollBar::handle:horizontal { min-width: 36px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
        .arg(css(palette::ink), css(palette::seed), css(palette::seed.lighter(125)),
             css(withOpacity(palette::ink, 0.12)), css(withOpacity(palette::ink, 0.38)),
             css(palette::cardBorder), css(withOpacity(palette::seed, 0.08)),
             css(withOpacity(palette::ink, 0.26)), css(withOpacity(palette::ink, 0.44)))
        .arg(css(withOpacity(palette::seed, 0.14)), css(palette::danger), css(palette::danger.lighter(125)),
             css(withOpacity(palette::danger, 0.08)));
}

// A tooltip's own style sheet: a tip takes the style sheets of the widget it explains and of that
// widget's parents, so a label's own colours would otherwise paint it.
QString toolTipStyleSheet() {
    return QStringLiteral("QToolTip { color: white; background: %1; border: 1px solid %1; padding: 5px 9px; "
                          "font-size: 12px; font-weight: 500; }")
        .arg(css(palette::ink));
}

// Gives each tooltip the theme's look again whenever its style sheet is set (Qt sets one as it places
// the tip).
class ToolTipLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Setting the sheet raises StyleChange again; the second time the sheets are equal, which
        // ends the recursion.
        if (event->type() == QEvent::StyleChange) {
            auto* tip = static_cast<QWidget*>(watched);
            if (const QString look = toolTipStyleSheet(); tip->styleSheet() != look)
                tip->setStyleSheet(look);
        }
        return false;
    }
};

// A drop-down, spin box or slider whose value the wheel would change.
bool takesTheWheelForItsValue(const QWidget* widget) {
    // Scroll bars are sliders too by class; without the exception they would lose the wheel
    // whenever they lack the focus.
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// The wheel over such a control without the keyboard focus goes on to what holds it, so a page scrolled
// under the pointer scrolls on and keeps its filters; the control that has the focus takes the wheel.
class WheelOnlyWhenFocused : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Ignored and taken: the application hands it on to the parent.
        event->ignore();
        return true;
    }
};

// The base style under the style sheet: check boxes, radio buttons and drop-downs in the theme's colours,
// the wheel rule of value controls, and the tooltips' look. Everything else is the platform's style, as
// the style sheet leaves it.
class ThemeStyle : public QProxyStyle {
public:
    static constexpr int indicatorSize = 20;

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    // Qt calls this before a widget is first shown, and for existing widgets when the style
    // changes. Installing a filter again moves it instead of adding a second, so a repeated polish
    // does not double the handling.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (widget->windowType() == Qt::ToolTip && qobject_cast<QLabel*>(widget))
            widget->installEventFilter(&toolTipLook_);
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // Hover makes the box repaint when the pointer enters or leaves, which the border
            // colour in drawComplexControl depends on.
            box->setAttribute(Qt::WA_Hover);
            // The style sheet styles the items of a list only through a styled delegate.
            if (!qobject_cast<QStyledItemDelegate*>(box->itemDelegate()))
                box->setItemDelegate(new QStyledItemDelegate(box));
        }
        if (!takesTheWheelForItsValue(widget))
            return;
        // The wheel never moves the focus, or it would take the control it passes over.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(&wheelRule_);
    }
    void unpolish(QWidget* widget) override {
        // Removing a filter that was not installed does nothing, so there is no need to ask which
        // widget had which.
        widget->removeEventFilter(&wheelRule_);
        widget->removeEventFilter(&toolTipLook_);
        QProxyStyle::unpolish(widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return indicatorSize;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        // The partly checked state counts as on here, so a check box is drawn filled, with a dash
        // in place of the tick.
        const bool on = option->state & (State_On | State_NoChange);
        const bool hovered = option->state & State_MouseOver;
        // The halo appears only when the focus last moved by keyboard; a mouse click that gives
        // the focus does not show it.
        const bool keyboardFocus =
            (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        // The largest square centred in the rectangle: 24 by 20 gives a side of 20 that starts 2
        // pixels in.
        const double side = std::min(option->rect.width(), option->rect.height());
        const QRectF box(option->rect.x() + (option->rect.width() - side) / 2,
                         option->rect.y() + (option->rect.height() - side) / 2, side, side);
        const QColor accent = enabled ? palette::seed : withOpacity(palette::ink, 0.38);
        const QColor edge = !enabled                   ? withOpacity(palette::ink, 0.26)
                            : hovered || keyboardFocus ? palette::seed
                                                       : withOpacity(palette::ink, 0.5);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (keyboardFocus) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(palette::seed, 0.16));
            if (element == PE_IndicatorRadioButton)
                painter->drawEllipse(box);
            else
                painter->drawRoundedRect(box, 6, 6);
        }
        // A 20-pixel box leaves 16 here, the outer two pixels being kept for the halo. The
        // outlines below go in one pixel more, as half of their two-pixel pen falls outside the
        // path, and so end at the same 16.
        const QRectF inner = box.adjusted(2, 2, -2, -2);
        if (element == PE_IndicatorRadioButton) {
            painter->setPen(QPen(on ? accent : edge, 2));
            painter->setBrush(palette::white);
            painter->drawEllipse(inner.adjusted(1, 1, -1, -1));
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(accent);
                const double dot = inner.width() * 0.25;
                painter->drawEllipse(inner.center(), dot, dot);
            }
        } else if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(inner, 4, 4);
            painter->setPen(QPen(palette::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Maps fractions of the inner square to points, so the marks scale with it. With the
            // square at (2, 2) and 16 wide, (0.75, 0.34) lands at 2 + 12 = 14 and 2 + 5.44 = 7.44.
            const auto at = [&inner](double x, double y) {
                return QPointF(inner.x() + x * inner.width(), inner.y() + y * inner.height());
            };
            if (option->state & State_NoChange) {
                painter->drawLine(at(0.28, 0.5), at(0.72, 0.5));
            } else {
                const QPointF tick[] = {at(0.26, 0.52), at(0.43, 0.68), at(0.75, 0.34)};
                painter->drawPolyline(tick, 3);
            }
        } else {
            painter->setPen(QPen(edge, 2));
            painter->setBrush(palette::white);
            // Radius 3 on the path plus half the pen gives the outer radius of 4 that the filled
            // box has.
            painter->drawRoundedRect(inner.adjusted(1, 1, -1, -1), 3, 3);
        }
        painter->restore();
    }

    // Drop-downs in the look of the theme's text fields: white, rounded, the border turning teal on hover
    // and thicker with the focus, and the theme's expand icon for the arrow.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        // Paints the frame and the arrow only; the current text is drawn by a separate style
        // element, which takes its place from subControlRect.
        if (control != CC_ComboBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        const bool focused = option->state & State_HasFocus;
        const bool hovered = option->state & State_MouseOver;
        const double width = focused ? 2 : 1;
        // Half the pen's width inside the rectangle, so that neither border is cut off: 0.5 for
        // the plain one, 1 for the focused one.
        const QRectF box = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(!enabled ? withOpacity(palette::ink, 0.12)
                             : focused ? palette::seed
                             : hovered ? mixWithWhite(palette::seed, 0.45)
                                       : palette::cardBorder,
                             width));
        painter->setBrush(enabled ? palette::white : palette::neutralCard);
        painter->drawRoundedRect(box, comboRadius, comboRadius);
        painter->setFont(iconFont(22));
        painter->setPen(enabled ? palette::seed : withOpacity(palette::ink, 0.38));
        painter->drawText(subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget), Qt::AlignCenter,
                          icons::expand_more.text());
        painter->restore();
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect r = option->rect;
        switch (part) {
        case SC_ComboBoxArrow:
            // right() is the last pixel, hence the + 1. A box 200 wide at 0 has its arrow from 160
            // to 193, with 6 pixels free at the end.
            return QRect(r.right() - comboArrowWidth + 1, r.top(), comboArrowWidth - 6, r.height());
        case SC_ComboBoxEditField:
            // For the same box the text runs from 14 to 159 and so stops where the arrow begins.
            return r.adjusted(comboPadding, 2, -comboArrowWidth, -2);
        default:
            return r;
        }
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        if (type != CT_ComboBox)
            return QProxyStyle::sizeFromContents(type, option, contents, widget);
        // Must add what subControlRect takes away: contents 100 wide give 154, and 154 - 14 - 40
        // leaves 100 for the text. The height has a floor of 44, so 17 gives 44 and 30 gives 50.
        return QSize(contents.width() + comboPadding + comboArrowWidth, std::max(contents.height() + 20, 44));
    }

private:
    static constexpr double comboRadius = 12;
    static constexpr int comboPadding = 14;
    static constexpr int comboArrowWidth = 40;

    // One filter of each kind serves the widgets polished by this style, and lives as long as the
    // style does.
    WheelOnlyWhenFocused wheelRule_;
    ToolTipLook toolTipLook_;
};

} // namespace

void applyTheme(QApplication& app) {
    // Under the style sheet, which is set afterwards and wraps it.
    QApplication::setStyle(new ThemeStyle);
    // Read after setStyle, so the roles not set below come from the palette in effect under the
    // new style.
    QPalette colours = app.palette();
    colours.setColor(QPalette::Window, palette::pageBackground);
    colours.setColor(QPalette::Base, palette::white);
    colours.setColor(QPalette::WindowText, palette::ink);
    colours.setColor(QPalette::Text, palette::ink);
    colours.setColor(QPalette::ButtonText, palette::ink);
    colours.setColor(QPalette::Button, palette::white);
    colours.setColor(QPalette::Highlight, palette::seed);
    colours.setColor(QPalette::HighlightedText, palette::white);
    colours.setColor(QPalette::ToolTipBase, palette::ink);
    colours.setColor(QPalette::ToolTipText, palette::white);
    colours.setColor(QPalette::PlaceholderText, withOpacity(palette::ink, 0.45));
    app.setPalette(colours);
    QFont font = app.font();
    font.setPixelSize(pixelSize(TextStyle::bodyMedium));
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

QColor mixWithWhite(const QColor& color, double fraction) {
    // Moves a channel the given part of the way to 255; the 0.5 rounds, as int() cuts off. Channel
    // 100 at 0.35 becomes 100 + 54.25 + 0.5, cut to 154. The fraction is expected within 0 to 1.
    const auto mix = [fraction](int channel) { return int(channel + (255 - channel) * fraction + 0.5); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()), color.alpha());
}

QColor withOpacity(QColor color, double opacity) {
    // Replaces the alpha instead of scaling it: 0.38 on a half-transparent colour gives 0.38, not
    // 0.19.
    color.setAlphaF(float(opacity));
    return color;
}

int pixelSize(TextStyle style) {
    // There is no default case, so a compiler that checks switches can point out a new style left
    // out here; the return after the switch answers for a value outside the cases.
    switch (style) {
    case TextStyle::displaySmall:
        return 36;
    case TextStyle::headlineMedium:
        return 28;
    case TextStyle::headlineSmall:
        return 24;
    case TextStyle::titleLarge:
        return 22;
    case TextStyle::titleMedium:
        return 16;
    case TextStyle::bodyLarge:
        return 16;
    case TextStyle::bodyMedium:
        return 14;
    case TextStyle::bodySmall:
        return 12;
    case TextStyle::labelLarge:
        return 14;
    case TextStyle::labelSmall:
        return 11;
    }
    return 14;
}

void setTextFont(QLabel* label, TextStyle style, int weight) {
    // Starts from the label's present font, so its family and other traits carry over.
    QFont font = label->font();
    font.setPixelSize(pixelSize(style));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
}

void styleLabel(QLabel* label, TextStyle style, int weight, const QColor& color) {
    setTextFont(label, style, weight);
    // The label's own sheet beats the application's QWidget colour rule. It replaces a sheet set
    // on the label before.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QLabel* textLabel(const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent) {
    auto* label = new TextLabel(parent);
    // Set to plain before the text arrives, so markup characters in it appear as typed; the
    // default would guess the format.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    styleLabel(label, style, weight, color);
    return label;
}

Button* filledButton(const QString& text, Icon icon, QWidget* parent) {
    return new Button(text, Button::Variant::filled, icon, parent);
}

Button* outlinedButton(const QString& text, Icon icon, QWidget* parent) {
    return new Button(text, Button::Variant::outlined, icon, parent);
}

Button* textButton(const QString& text, Icon icon, QWidget* parent) {
    return new Button(text, Button::Variant::text, icon, parent);
}

QToolButton* iconButton(Icon icon, const QString& tooltip, const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, color, 24));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    // An icon has no text to read out, so the tooltip doubles as the name.
    button->setAccessibleName(tooltip);
    // The icon's 24 pixels and 8 of padding on each side make 40, so a radius of 20 gives a round
    // background.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 8px; border-radius: 20px; }"
                       "QToolButton:hover, QToolButton:focus { background: rgba(12, 74, 78, 20); }"));
    return button;
}

QLinearGradient linearGradient(const QRectF& rect, const QList<QColor>& colors, GradientDirection direction) {
    QPointF end = rect.bottomRight();
    if (direction == GradientDirection::horizontal)
        end = QPointF(rect.right(), rect.top());
    else if (direction == GradientDirection::vertical)
        end = QPointF(rect.left(), rect.bottom());
    QLinearGradient gradient(rect.topLeft(), end);
    // One colour has a branch of its own, as the spacing below divides by size - 1, which would be
    // zero.
    if (colors.size() == 1)
        gradient.setColorAt(0, colors.first());
    // Spreads the stops evenly: three colours sit at 0, 0.5 and 1.
    for (qsizetype i = 0; colors.size() > 1 && i < colors.size(); ++i)
        gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    return gradient;
}

GradientFrame::GradientFrame(QList<QColor> colors, QWidget* parent)
    : QFrame(parent)
    , colors_(std::move(colors)) {
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void GradientFrame::setColors(QList<QColor> colors) {
    colors_ = std::move(colors);
    repaintFill();
}

void GradientFrame::setDirection(GradientDirection direction) {
    direction_ = direction;
    repaintFill();
}

void GradientFrame::setRadius(double radius) {
    radius_ = radius;
    repaintFill();
}

void GradientFrame::setBorder(const QColor& color, double width) {
    border_ = color;
    borderWidth_ = width;
    repaintFill();
}

// Setters have to come through here: paintEvent compares only size and pixel ratio, so a changed
// colour would not show. An empty pixmap has size 0 by 0, which fails that comparison and forces a
// redraw.
void GradientFrame::repaintFill() {
    fill_ = QPixmap();
    update();
}

void GradientFrame::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // size() * ratio rounds to whole pixels the same way here and in the allocation, so a
    // fractional ratio does not cause a redraw at every paint. At ratio 2 a 200 by 80 frame gets
    // 400 by 160 pixels.
    if (fill_.size() != size() * ratio || fill_.devicePixelRatio() != ratio) {
        fill_ = QPixmap(size() * ratio);
        fill_.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and the corners outside the rounded path are not
        // painted below.
        fill_.fill(Qt::transparent);
        QPainter painter(&fill_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The border is stroked centred on the path, so going half its width inward keeps it
        // whole.
        const double inset = borderWidth_ / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRoundedRect(box, radius_, radius_);
        // Without colours the frame shows its border alone, and linearGradient is not asked for a
        // gradient without stops.
        if (!colors_.isEmpty())
            painter.fillPath(path, linearGradient(box, colors_, direction_));
        if (borderWidth_ > 0 && border_.isValid()) {
            painter.setPen(QPen(border_, borderWidth_));
            painter.drawPath(path);
        }
    }
    QPainter(this).drawPixmap(0, 0, fill_);
}

} // namespace ui

#include "Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace ui {

namespace {

QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

QString styleSheet() {
    return QStringLiteral(R"(
QWidget { color: %1; }
QPushButton { border-radius: 20px; padding: 10px 20px; font-weight: 600; min-height: 20px; }
QPushButton[variant="filled"] { background: %2; color: white; border: none; }
QPushButton[variant="filled"]:hover { background: %3; }
QPushButton[variant="filled"]:disabled { background: %4; color: %5; }
QPushButton[variant="outlined"] { background: transparent; color: %2; border: 1px solid %6; }
QPushButton[variant="outlined"]:hover { background: %7; }
QPushButton[variant="outlined"]:disabled { color: %5; }
QPushButton[variant="text"] { background: transparent; color: %2; border: none; padding: 8px 12px; }
QPushButton[variant="text"]:hover { background: %7; }
QPushButton[variant="text"]:disabled { color: %5; }
QLineEdit { background: white; border: 1px solid %6; border-radius: 12px; padding: 10px 12px; }
QLineEdit:focus { border: 2px solid %2; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QToolTip { color: white; background: %1; border: none; padding: 4px 8px; }
QCheckBox { spacing: 10px; }
QProgressBar { border: none; background: %7; height: 4px; border-radius: 2px; }
QProgressBar::chunk { background: %2; border-radius: 2px; }
)")
        .arg(css(palette::ink), css(palette::seed), css(palette::seed.lighter(125)),
             css(withOpacity(palette::ink, 0.12)), css(withOpacity(palette::ink, 0.38)), css(palette::cardBorder),
             css(withOpacity(palette::seed, 0.08)));
}

void applyButtonStyle(QPushButton* button, const char* variant, Icon icon, const QColor& iconColor) {
    button->setProperty("variant", QString::fromLatin1(variant));
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isNull())
        button->setIcon(makeIcon(icon, iconColor, 18));
}

} // namespace

void applyTheme(QApplication& app) {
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
    const auto mix = [fraction](int channel) { return int(channel + (255 - channel) * fraction + 0.5); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()), color.alpha());
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::displaySmall: return 36;
    case TextStyle::headlineMedium: return 28;
    case TextStyle::headlineSmall: return 24;
    case TextStyle::titleLarge: return 22;
    case TextStyle::titleMedium: return 16;
    case TextStyle::bodyLarge: return 16;
    case TextStyle::bodyMedium: return 14;
    case TextStyle::bodySmall: return 12;
    case TextStyle::labelLarge: return 14;
    case TextStyle::labelSmall: return 11;
    }
    return 14;
}

void styleLabel(QLabel* label, TextStyle style, int weight, const QColor& color) {
    QFont font = label->font();
    font.setPixelSize(pixelSize(style));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QLabel* textLabel(const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    styleLabel(label, style, weight, color);
    return label;
}

QPushButton* filledButton(const QString& text, Icon icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    applyButtonStyle(button, "filled", icon, palette::white);
    return button;
}

QPushButton* outlinedButton(const QString& text, Icon icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    applyButtonStyle(button, "outlined", icon, palette::seed);
    return button;
}

QPushButton* textButton(const QString& text, Icon icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    applyButtonStyle(button, "text", icon, palette::seed);
    return button;
}

QLinearGradient linearGradient(const QRectF& rect, const QList<QColor>& colors, GradientDirection direction) {
    QPointF end = rect.bottomRight();
    if (direction == GradientDirection::horizontal)
        end = QPointF(rect.right(), rect.top());
    else if (direction == GradientDirection::vertical)
        end = QPointF(rect.left(), rect.bottom());
    QLinearGradient gradient(rect.topLeft(), end);
    if (colors.size() == 1)
        gradient.setColorAt(0, colors.first());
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
    update();
}

void GradientFrame::setDirection(GradientDirection direction) {
    direction_ = direction;
    update();
}

void GradientFrame::setRadius(double radius) {
    radius_ = radius;
    update();
}

void GradientFrame::setBorder(const QColor& color, double width) {
    border_ = color;
    borderWidth_ = width;
    update();
}

void GradientFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = borderWidth_ / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    if (!colors_.isEmpty())
        painter.fillPath(path, linearGradient(box, colors_, direction_));
    if (borderWidth_ > 0 && border_.isValid()) {
        painter.setPen(QPen(border_, borderWidth_));
        painter.drawPath(path);
    }
}

} // namespace ui

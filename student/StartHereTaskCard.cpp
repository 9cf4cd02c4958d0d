/*
 * Draws one setup task as a card with an accent bar, icon, status pill, title, description and
 * footer. The constructor derives status, accent and border from the task and the highlighted flag
 * and lays out the labels, while paintEvent() draws the rounded background and border behind them.
 * Whether an action was passed decides if the card is interactive: with one it takes focus and
 * runs the action on click or key press, without one it only informs.
 */
#include "student/StartHereTaskCard.h"

#include "shell/AccentBar.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor doneTeal{0x0D, 0x5C, 0x63};
const QColor doneBorder{0xB9, 0xD9, 0xD3};
const QColor nextBorder{0xE7, 0xC7, 0x90};

// The text is set as plain text so that Qt doesn't interpret markup in it. name() writes a colour
// as #rrggbb, which the style sheet accepts: doneTeal becomes #0d5c63.
QLabel* statusPill(const QString& text, const QColor& accent) {
    auto* pill = new QLabel(text);
    pill->setTextFormat(Qt::PlainText);
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 10px; "
                                       "font-size: 11px; font-weight: 700;")
                            .arg(ui::mixWithWhite(accent, 0.82).name(), accent.name()));
    return pill;
}

} // namespace

// Picks the colour from the task's state and the words in its title. A done task is teal whatever
// its title says; a title without a known word gets the seed colour.
QColor StartHereTaskCard::accentFor(const StudentSetupTask& task) {
    if (task.done())
        return doneTeal;
    const QString title = task.title().toLower();
    // The order decides when a title holds several words, as the first match wins: "Send
    // documents" takes the "document" colour, not the "send" one. Words are lower case to match
    // the lowered title, and "univers" covers both "university" and "universities".
    const struct {
        std::initializer_list<const char*> words;
        QColor color;
    } accents[] = {
        {{"profile"}, QColor(0x35, 0x5C, 0x9A)}, {{"univers"}, QColor(0x69, 0x53, 0x9C)},
        {{"course"}, QColor(0xB0, 0x6B, 0x2E)},  {{"document"}, QColor(0x5F, 0x80, 0x91)},
        {{"consult"}, QColor(0xA5, 0x6B, 0x55)}, {{"staff", "send"}, QColor(0x69, 0x7D, 0x2F)},
    };
    for (const auto& accent : accents)
        for (const char* word : accent.words)
            if (title.contains(QLatin1String(word)))
                return accent.color;
    return ui::palette::seed;
}

// Done outranks highlighted for both the status and the border, so a finished task reads "Done"
// even when it is passed as the highlighted one.
StartHereTaskCard::StartHereTaskCard(const StudentSetupTask& task, bool highlighted,
                                     std::function<void()> action, std::optional<QString> actionLabel,
                                     QWidget* parent)
    : QFrame(parent)
    , action_(std::move(action))
    , status_(task.done()   ? QStringLiteral("Done")
              : highlighted ? QStringLiteral("Next")
                            : QStringLiteral("Pending"))
    , accent_(accentFor(task))
    , border_(task.done()   ? doneBorder
              : highlighted ? nextBorder
                            : ui::palette::cardBorder) {
    setObjectName(QStringLiteral("startHereTaskCard"));
    // Tests the member, because the parameter has been moved from. Without an action the card
    // keeps the default cursor and focus policy, so it doesn't pose as a button.
    if (action_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(task.title());
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(0);
    column->addWidget(new AccentBar(28, 4, {accent_, accent_}), 0, Qt::AlignLeft);
    column->addSpacing(12);

    auto* top = new QHBoxLayout;
    const ui::Icon glyph = task.done() ? ui::icons::check : ui::iconNamed(task.iconName());
    // An icon name that yields no glyph falls back to task_alt, so the tile isn't left blank.
    QLabel* icon =
        ui::iconLabel(glyph.isNull() ? ui::icons::task_alt : glyph, 20, task.done() ? doneTeal : accent_);
    icon->setFixedSize(38, 38);
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                            .arg((task.done() ? doneTeal : accent_).name(),
                                 ui::mixWithWhite(task.done() ? doneTeal : accent_, 0.84).name()));
    top->addWidget(icon, 0, Qt::AlignLeft | Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(statusPill(status_, task.done()   ? doneTeal
                                       : highlighted ? ui::palette::gold
                                                     : accent_),
                   0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(12);

    auto* title = new ui::ElidedLabel(task.title(), 2, this);
    ui::styleLabel(title, ui::TextStyle::titleMedium, 800, ui::palette::ink);
    column->addWidget(title);
    column->addSpacing(6);
    auto* description = new ui::ElidedLabel(task.description(), 2, this);
    ui::styleLabel(description, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(description);
    column->addStretch(1);

    // With an action, the caller's label comes first, then the task's own, then "Open step". Only
    // a missing label falls through; an empty string that was set is used as it is.
    QString footer;
    if (action_)
        footer = actionLabel.value_or(task.actionLabel().value_or(QStringLiteral("Open step")));
    else
        footer = task.done() ? QStringLiteral("Completed") : QStringLiteral("Open step");
    const QColor footerInk = action_ ? ui::palette::seed : ui::palette::mutedInk;
    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(6);
    footer_ = new ui::ElidedLabel(footer, 1, this);
    ui::styleLabel(footer_, ui::TextStyle::labelLarge, 700, footerInk);
    footerRow->addWidget(footer_, 1);
    // The arrow marks a card that can be opened, so it appears only with an action.
    if (action_)
        footerRow->addWidget(ui::iconLabel(ui::icons::arrow_forward, 16, footerInk));
    column->addLayout(footerRow);
}

QString StartHereTaskCard::footer() const {
    return footer_->text();
}

void StartHereTaskCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the one-pixel pen on the edge pixels, which keeps the line
    // sharp and inside the widget. On a card 200 wide the path runs from 0.5 to 199.5 and the line
    // covers 0 to 1 and 199 to 200.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(card, ui::mixWithWhite(accent_, 0.93));
    // Strong focus includes focus by mouse, so the thicker border also shows after a click, not
    // just after tabbing to the card.
    const bool keyboardFocus = hasFocus();
    painter.setPen(QPen(keyboardFocus ? ui::palette::seed : border_, keyboardFocus ? 2 : 1));
    painter.drawPath(card);
}

void StartHereTaskCard::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall within the card, so pressing, dragging off and letting go cancels the
    // click. Other buttons, and cards without an action, go to the base class.
    if (action_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        action_();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void StartHereTaskCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Key_Return is the main key and Key_Enter the one on the keypad. Keys not handled here go to
    // the base class, so that parent widgets can still receive them.
    if (action_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        action_();
        return;
    }
    QFrame::keyPressEvent(event);
}

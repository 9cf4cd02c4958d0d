/*
 * Builds the two picker cards and wraps each in a coroutine that ends with the choice. pickDate()
 * and pickTime() create a dialog, hand it to showDialog() and wait; the buttons, or a day
 * activated in the calendar, call finish(), whose value comes back as a QVariant. A finish without
 * a value becomes nullopt. Until then the calendar and the two number boxes hold the whole state,
 * and OK reads it from them at the press.
 */
#include "ui/DateTimePickers.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// The card is as wide as the calendar wants, and narrower on a phone: 16 px of the window stay free on
// either side, as around the other dialogs.
int pickerWidth(int windowWidth, int preferred) {
    // The lower bound wins over the free margin: with 380 preferred, a window of 1280 gives 380,
    // one of 360 gives 328, and one of 300 gives 280 rather than 268.
    return std::max(std::min(preferred, windowWidth - 32), 280);
}

QString css(const QColor& color) {
    // The alpha goes into the text too (#AARRGGBB), so that colours from withOpacity() stay
    // translucent in a style sheet; a plain name() would drop it.
    return color.name(QColor::HexArgb);
}

// A month calendar whose days are painted in the theme: the chosen day on a round seed-coloured mark,
// days of the months around the shown one muted, days outside the range faint.
class ThemedCalendar : public QCalendarWidget {
protected:
    // Replaces Qt's painting of a day altogether, so the selection, the range and the other months
    // have to be told apart here. The range is tested before the month, so a day outside it is
    // faint in whichever month it falls; the white ink of the chosen day overrides both.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(rect, palette::white);
        const bool inRange = date >= minimumDate() && date <= maximumDate();
        QColor ink = palette::ink;
        if (!inRange)
            ink = withOpacity(palette::ink, 0.26);
        else if (date.month() != monthShown())
            ink = withOpacity(palette::mutedInk, 0.7);
        if (date == selectedDate()) {
            // A cell of 50 by 36 px gets a circle of 36 - 4 = 32 px. QRect::center() names a whole
            // pixel, and the added 0.5 centres the circle on the middle of that pixel.
            const int side = std::min(rect.width(), rect.height()) - 4;
            const QRectF mark(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5,
                              side, side);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette::seed);
            painter->drawEllipse(mark);
            ink = palette::white;
        }
        QFont font = painter->font();
        font.setPixelSize(pixelSize(TextStyle::bodyMedium));
        font.setWeight(date == selectedDate() ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(ink);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

void styleCalendar(QCalendarWidget* calendar) {
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setFirstDayOfWeek(Qt::Monday);
    // The days' names all alike (the platform paints the weekend's red).
    QTextCharFormat header;
    header.setForeground(palette::mutedInk);
    header.setFontWeight(QFont::DemiBold);
    calendar->setHeaderTextFormat(header);
    // A weekday format also covers the day cells of its column, but ThemedCalendar paints those
    // without it, so only the headings change.
    calendar->setWeekdayTextFormat(Qt::Saturday, header);
    calendar->setWeekdayTextFormat(Qt::Sunday, header);
    calendar->setStyleSheet(
        QStringLiteral("#datePickerCalendar QWidget#qt_calendar_navigationbar { background: transparent; }"
                       "#datePickerCalendar QToolButton { color: %1; background: transparent; border: none; "
                       "border-radius: 12px; padding: 6px 8px; font-size: 16px; font-weight: 700; }"
                       "#datePickerCalendar QToolButton:hover { background: %2; }"
                       "#datePickerCalendar QToolButton::menu-indicator { image: none; width: 0px; }"
                       "#datePickerCalendar QSpinBox { background: white; border: 1px solid %3; "
                       "border-radius: 8px; padding: 2px 6px; font-size: 16px; }"
                       "#datePickerCalendar QAbstractItemView { background: white; outline: none; "
                       "selection-background-color: %4; selection-color: white; font-size: 14px; }")
            .arg(css(palette::ink), css(withOpacity(palette::seed, 0.08)), css(palette::cardBorder),
                 css(palette::seed)));
    // The theme's chevrons in place of the platform's arrows.
    const struct {
        const char* name;
        Icon icon;
        const char* tip;
    } arrows[] = {{"qt_calendar_prevmonth", icons::chevron_left, "Previous month"},
                  {"qt_calendar_nextmonth", icons::chevron_right, "Next month"}};
    // Qt gives these names to the buttons inside its calendar. If one is not found, that button
    // keeps its platform arrow and the loop goes on.
    for (const auto& arrow : arrows)
        if (auto* button = calendar->findChild<QToolButton*>(QString::fromLatin1(arrow.name))) {
            button->setIcon(makeIcon(arrow.icon, palette::ink, 24));
            button->setIconSize(QSize(24, 24));
            button->setToolTip(QString::fromLatin1(arrow.tip));
            button->setAccessibleName(QString::fromLatin1(arrow.tip));
        }
}

// A number of two digits (07, 30) in a large face.
class TwoDigitBox : public QSpinBox {
public:
    TwoDigitBox(int maximum, const QString& name) {
        setRange(0, maximum);
        // Stepping past one end goes on at the other: an hour of 23 steps up to 00. Nothing is
        // carried between the boxes, so stepping up from 59 minutes leaves the hour alone.
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setAccessibleName(name);
        setObjectName(QStringLiteral("timePickerBox"));
        setFixedSize(96, 72);
        setStyleSheet(
            QStringLiteral("#timePickerBox { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 16px; font-size: 36px; font-weight: 600; }"
                           "#timePickerBox:focus { border: 2px solid %4; }")
                .arg(css(palette::calm), css(palette::ink), css(palette::cardBorder), css(palette::seed)));
    }

protected:
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QChar('0'));
    }
};

// A column of the time picker: an arrow up, the number, an arrow down and its name. The arrows are for
// the pointer; the keyboard has the box's own arrow keys, so Tab passes them by.
QWidget* timeColumn(QSpinBox* box, const QString& name, const QString& unit) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // unit is captured by reference, which holds because arrow runs only inside this call. The
    // click handler outlives it and so copies box and step.
    const auto arrow = [box, &unit](Icon icon, const QString& tip, int step) {
        QToolButton* button = iconButton(icon, tip + u' ' + unit, palette::seed);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        // stepBy() keeps to the box's range and wrapping, as its arrow keys do.
        QObject::connect(button, &QToolButton::clicked, box, [box, step] { box->stepBy(step); });
        return button;
    };
    layout->addWidget(arrow(icons::expand_less, QStringLiteral("One more"), 1), 0, Qt::AlignHCenter);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addWidget(arrow(icons::expand_more, QStringLiteral("One less"), -1), 0, Qt::AlignHCenter);
    QLabel* label = textLabel(name, TextStyle::labelLarge, 600, palette::mutedInk);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    return column;
}

} // namespace

DatePickerDialog::DatePickerDialog(QDate first, QDate last, QDate initial, QWidget* parent)
    : Dialog(QStringLiteral("Select date"), parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    followWindowWidth(window ? window->width() : 1280, [](int width) { return pickerWidth(width, 380); });
    calendar_ = new ThemedCalendar;
    // The range is set before the selection, so that the opening day is held against these limits.
    calendar_->setDateRange(first, last);
    styleCalendar(calendar_);
    const QDate opening = openingDay(first, last, initial);
    calendar_->setSelectedDate(opening);
    calendar_->setCurrentPage(opening.year(), opening.month());
    calendar_->setMinimumHeight(280);
    // Enter or a double click on a day.
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { finish(day); });
    setContent(calendar_);
    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    // The last argument makes this the primary action, which showDialog() gives to the Form.
    ok_ = addAction(
        QStringLiteral("OK"), [this] { finish(calendar_->selectedDate()); }, true);
}

// With a range of 10 to 20 May, 5 May opens on the 10th, 25 May on the 20th and 15 May on itself.
// Expects first not to be after last.
QDate DatePickerDialog::openingDay(QDate first, QDate last, QDate initial) {
    if (!initial.isValid() || initial < first)
        return first;
    return initial > last ? last : initial;
}

TimePickerDialog::TimePickerDialog(QTime initial, QWidget* parent)
    : Dialog(QStringLiteral("Select time"), parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    followWindowWidth(window ? window->width() : 1280, [](int width) { return pickerWidth(width, 320); });
    // An invalid QTime reports -1 for its hour and minute, which lies outside the boxes' ranges.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    hour_ = new TwoDigitBox(23, QStringLiteral("Hour"));
    hour_->setValue(start.hour());
    minute_ = new TwoDigitBox(59, QStringLiteral("Minute"));
    minute_->setValue(start.minute());
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    QWidget* hours = timeColumn(hour_, QStringLiteral("Hour (0-23)"), QStringLiteral("hour"));
    row->addWidget(hours);
    // Level with the numbers, below the arrows above them.
    QLabel* colon = textLabel(QStringLiteral(":"), TextStyle::displaySmall, 600, palette::ink);
    colon->setAlignment(Qt::AlignCenter);
    colon->setFixedHeight(hour_->height());
    auto* colonColumn = new QVBoxLayout;
    // Relies on timeColumn() putting the upper arrow first: with an arrow 40 px high and the
    // spacing of 4, the colon starts 44 px down, where the number box does.
    colonColumn->addSpacing(hours->layout()->itemAt(0)->sizeHint().height() + hours->layout()->spacing());
    colonColumn->addWidget(colon);
    colonColumn->addStretch(1);
    row->addLayout(colonColumn);
    row->addWidget(timeColumn(minute_, QStringLiteral("Minute"), QStringLiteral("minute")));
    row->addStretch(1);
    setContent(content);
    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    ok_ = addAction(
        QStringLiteral("OK"), [this] { finish(time()); }, true);
}

QTime TimePickerDialog::time() const {
    // The ranges of the boxes keep this a valid time; its seconds are zero.
    return QTime(hour_->value(), minute_->value());
}

QCoro::Task<std::optional<QDateTime>> pickDate(QWidget* context, QDate first, QDate last, QDate initial) {
    // context must not be null and is used only before the wait. showDialog() moves the dialog
    // under its backdrop, which then owns it, so nothing is deleted here.
    auto* dialog = new DatePickerDialog(first, last, initial, context->window());
    // The dialog task runs up to its wait at once: the calendar takes the focus it gave the card.
    QCoro::Task<QVariant> shown = showDialog(context, dialog);
    dialog->calendar()->setFocus(Qt::OtherFocusReason);
    // When this resumes, showDialog() has already scheduled the backdrop and the dialog in it for
    // deletion, so only the returned value is read from here on.
    const QVariant result = co_await std::move(shown);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toDate().startOfDay();
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial) {
    auto* dialog = new TimePickerDialog(initial, context->window());
    QCoro::Task<QVariant> shown = showDialog(context, dialog);
    // Typing replaces the hour.
    dialog->hourBox()->selectAll();
    const QVariant result = co_await std::move(shown);
    // Midnight is a valid result and comes back as 00:00; only a dismissal gives nothing.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toTime();
}

} // namespace ui

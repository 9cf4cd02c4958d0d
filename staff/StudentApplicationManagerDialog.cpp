#include "staff/StudentApplicationManagerDialog.h"

#include "cloud/Clock.h"
#include "staff/RecordEditorDialog.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/Choice.h"
#include "ui/DateTimePickers.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextArea.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

constexpr double preferredWidth = 760;
// The dialog card's padding on either side of its content, and a case card's.
constexpr int dialogPadding = 24;
constexpr int casePadding = 18;
// Between the controls of a case, both ways.
constexpr int controlGap = 12;

// A choice of the case's own fields, in the order the card shows them.
struct CaseField {
    const char* label;
    QString StudentApplicationCase::*field;
    QStringList options;
};

const QList<CaseField>& caseFields() {
    static const QList<CaseField> fields = {
        {"Case stage",
         &StudentApplicationCase::stage,
         {"Planning", "Documents pending", "Ready to submit", "Submitted", "Offer received", "Deposit paid",
          "CAS issued", "Visa in progress", "Ready to travel", "Enrolled"}},
        {"Offer status",
         &StudentApplicationCase::offerStatus,
         {"Not started", "Awaiting submission", "Submitted", "Offer received", "Offer accepted"}},
        {"Deposit status",
         &StudentApplicationCase::depositStatus,
         {"Not started", "Awaiting payment", "Paid"}},
        {"CAS status", &StudentApplicationCase::casStatus, {"Not started", "Requested", "Issued"}},
        {"Visa status",
         &StudentApplicationCase::visaStatus,
         {"Not started", "Planning", "Submitted", "Approved"}},
    };
    return fields;
}

const QStringList& itemStatuses() {
    static const QStringList statuses = {"Pending", "Requested", "Received", "Needs update", "Accepted"};
    return statuses;
}

QString deadlineText(const QDateTime& deadline) {
    return QStringLiteral("Deadline ") + formatCalendarDate(deadline);
}

// A stored value that no option names shows no selection and stays the copy's value; only the user's
// picks reach the copy (filling the box emits nothing).
ui::Choice* choiceOf(const QString& label, const QStringList& options, const QString& value) {
    auto* choice = new ui::Choice(label);
    choice->setOutsideValueShown(false);
    choice->setOptions(options);
    choice->setValue(value);
    return choice;
}

// Plain text that wraps, also inside a word longer than the line.
ui::ElidedLabel* wrappingText(const QString& text, ui::TextStyle style, int weight) {
    auto* label = new ui::ElidedLabel(text, 0);
    ui::styleLabel(label, style, weight);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// One case's controls; showCopy() puts a copy's values back in them, leaving the note as the user typed it.
class StudentApplicationManagerDialog::CaseCard : public ui::GradientFrame {
public:
    QList<ui::Choice*> fields;
    QWidget* deadlineHolder = nullptr;
    // Above the deadline button, the height of the labels over the boxes beside it.
    QSpacerItem* deadlineSpacer = nullptr;
    int labelRoom = 0;
    ui::Button* deadline = nullptr;
    ui::TextArea* note = nullptr;
    QList<ui::Choice*> items;

    CaseCard()
        : ui::GradientFrame({ui::palette::white, ui::palette::neutralCard}) {
        setRadius(20);
        setBorder(ui::palette::cardBorder);
    }

    void showCopy(const StudentApplicationCase& copy) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            fields[i]->setValue(copy.*caseFields()[i].field);
        deadline->setText(deadlineText(copy.deadline));
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i]->setValue(copy.documentChecklist[i].status);
    }
};

StudentApplicationManagerDialog::StudentApplicationManagerDialog(QString studentEmail, QWidget* parent)
    : ui::Dialog(QStringLiteral("Manage application cases"), parent)
    , email_(std::move(studentEmail)) {
    // Taken once: the store's later changes never reach the copies (a list of values copies each case
    // and its checklist).
    applications_ = VelmoraScope::store().applicationCasesForStudent(email_);

    QWidget* window = parent ? parent->window() : nullptr;
    const int windowWidth = window ? window->width() : 1280;
    if (applications_.isEmpty()) {
        setContent(ui::textLabel(QStringLiteral("No application cases exist yet. Ask the student to proceed "
                                                "with a selected course first."),
                                 ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    } else {
        QList<QWidget*> items;
        for (int i = 0; i < applications_.size(); ++i) {
            CaseCard* card = makeCard(i);
            cards_.append(card);
            items.append(card);
        }
        // The list of copies never changes once taken: the column is made once.
        scroll_ =
            ui::scrollingContent(ui::columnOf(items, 16), cardWidthFor(windowWidth) - 2 * dialogPadding);
        scroll_->setFocusPolicy(Qt::NoFocus);
        setContent(scroll_);
    }
    followWindowWidth(windowWidth, [this](int width) { return cardWidthFor(width); });
    ui::followWindowWidth(this, [this](int) { fitWindow(); });

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    save_ = addAction(
        QStringLiteral("Save"),
        [this] {
            VelmoraScope::store().startDetached(save(), QStringLiteral("StudentApplicationManagerDialog"),
                                                QStringLiteral("Application cases save failed"));
        },
        true);
    fitWindow();
    ui::orderTabsAlongLayouts(this);
}

QList<QWidget*> StudentApplicationManagerDialog::cards() const {
    return {cards_.cbegin(), cards_.cend()};
}

int StudentApplicationManagerDialog::scrollBarRoom() const {
    return scroll_ ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
}

int StudentApplicationManagerDialog::cardWidthFor(int windowWidth) const {
    // The cases are the preferred width where the window has room; the card's padding and the scroll
    // bar's room go around them.
    return int(
        responsiveDialogWidth(QSizeF(windowWidth, 0), preferredWidth + 2 * dialogPadding + scrollBarRoom()));
}

StudentApplicationManagerDialog::CaseCard* StudentApplicationManagerDialog::makeCard(int index) {
    const StudentApplicationCase& copy = applications_[index];
    auto* card = new CaseCard;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(casePadding, casePadding, casePadding, casePadding);
    column->setSpacing(12);
    column->addWidget(wrappingText(copy.universityName + QStringLiteral(" · ") + copy.courseName,
                                   ui::TextStyle::titleMedium, 700));

    auto* controls = new QWidget;
    auto* flow = new ui::FlowLayout(controls, controlGap, controlGap);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const CaseField& field : caseFields()) {
        ui::Choice* choice = choiceOf(QString::fromUtf8(field.label), field.options, copy.*field.field);
        connect(choice, &ui::Choice::chosen, this,
                [this, index, member = field.field](const QString& picked) {
                    if (!picked.isEmpty())
                        edit(index, [&](StudentApplicationCase& c) { c.*member = picked; });
                });
        card->fields.append(choice);
        flow->addWidget(choice);
    }
    card->deadline = ui::outlinedButton(deadlineText(copy.deadline), ui::icons::calendar_today);
    styleAsDateField(card->deadline);
    connect(card->deadline, &QPushButton::clicked, this, [this, index] {
        VelmoraScope::store().startDetached(pickDeadline(index),
                                            QStringLiteral("StudentApplicationManagerDialog"),
                                            QStringLiteral("Application deadline pick failed"));
    });
    // Level with the boxes of the choices beside it, under their labels.
    card->deadlineHolder = new QWidget;
    auto* holder = new QVBoxLayout(card->deadlineHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    const ui::Choice* beside = card->fields.first();
    card->labelRoom = beside->sizeHint().height() - beside->comboBox()->minimumHeight();
    card->deadlineSpacer = new QSpacerItem(0, card->labelRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
    holder->addItem(card->deadlineSpacer);
    holder->addWidget(card->deadline);
    flow->addWidget(card->deadlineHolder);
    column->addWidget(controls);

    card->note = new ui::TextArea(QStringLiteral("Student-facing note"), 2);
    card->note->setText(copy.statusNote);
    // Taken at every keystroke, with nothing redrawn: the field keeps its focus and caret.
    connect(card->note->editor(), &QPlainTextEdit::textChanged, this,
            [this, index, note = card->note] { applications_[index].statusNote = note->text(); });
    column->addWidget(card->note);

    column->addWidget(ui::textLabel(QStringLiteral("Checklist"), ui::TextStyle::labelLarge, 700));
    for (int item = 0; item < copy.documentChecklist.size(); ++item) {
        const ApplicationChecklistItem& entry = copy.documentChecklist[item];
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Level with the text of the box beside it, under the box's label.
        ui::ElidedLabel* text = wrappingText(entry.label, ui::TextStyle::bodyMedium, 400);
        text->setContentsMargins(0, 0, 0, 12);
        row->addWidget(text, 1, Qt::AlignBottom);
        ui::Choice* status = choiceOf(QStringLiteral("Status"), itemStatuses(), entry.status);
        connect(status, &ui::Choice::chosen, this, [this, index, item](const QString& picked) {
            if (picked.isEmpty())
                return;
            edit(index, [&](StudentApplicationCase& c) {
                // A new checklist with a new item in its place: label and note stay.
                QList<ApplicationChecklistItem> checklist = c.documentChecklist;
                ApplicationChecklistItem changed = checklist[item];
                changed.status = picked;
                checklist[item] = changed;
                c.documentChecklist = checklist;
            });
        });
        card->items.append(status);
        row->addWidget(status, 0, Qt::AlignBottom);
        column->addLayout(row);
    }
    return card;
}

void StudentApplicationManagerDialog::edit(int index, const Change& change) {
    change(applications_[index]);
    cards_[index]->showCopy(applications_[index]);
}

void StudentApplicationManagerDialog::fitWindow() {
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const QSizeF view = host ? QSizeF(host->size()) : QSizeF(1280, 720);
    // What a case card leaves for its controls at this window's width.
    const int room = cardWidthFor(int(view.width())) - 2 * dialogPadding - scrollBarRoom() - 2 * casePadding;
    int fieldWidth = std::min(room, int(responsiveDialogFieldWidth(view, preferredWidth, 220, 190)));
    // Where the controls stand one a row anyway, each takes the row: a drop-down shows its whole option.
    const bool oneARow = 2 * fieldWidth + controlGap > room;
    if (oneARow)
        fieldWidth = room;
    const int statusWidth = std::min(room, int(responsiveDialogFieldWidth(view, preferredWidth, 180, 160)));
    for (CaseCard* card : std::as_const(cards_)) {
        for (ui::Choice* field : std::as_const(card->fields))
            field->setFixedWidth(fieldWidth);
        card->deadlineHolder->setFixedWidth(fieldWidth);
        // Alone on its row, the button needs no room for a label line beside it.
        card->deadlineSpacer->changeSize(0, oneARow ? 0 : card->labelRoom, QSizePolicy::Minimum,
                                         QSizePolicy::Fixed);
        card->deadlineHolder->layout()->invalidate();
        for (ui::Choice* status : std::as_const(card->items))
            status->setFixedWidth(statusWidth);
    }
    setMaximumContentHeight(int(responsiveDialogMaxHeight(view)));
    // Other widths may take other rows: the card asks for its height again.
    if (scroll_)
        scroll_->updateGeometry();
}

QCoro::Task<void> StudentApplicationManagerDialog::pickDeadline(int index) {
    QPointer<StudentApplicationManagerDialog> self = this;
    const QDateTime current = applications_[index].deadline;
    // The keyboard goes on from the button once the picker has closed, whatever was chosen.
    const ui::OnExit refocus([self, index] {
        if (self && !self->isFinished())
            self->cards_[index]->deadline->setFocus(Qt::OtherFocusReason);
    });
    // The picker opens on the deadline, or on the nearer end of its range for one outside it; the copy
    // keeps its deadline unless a day is chosen.
    const std::optional<QDateTime> day =
        co_await ui::pickDate(this, firstDeadlineDay(), lastDeadlineDay(), current.date());
    if (!self || isFinished() || !ui::PageStack::isShown(this) || !day)
        co_return;
    edit(index, [&](StudentApplicationCase& c) {
        // The store's deadlines are moments with a time of day: the chosen day keeps the copy's.
        c.deadline = c.deadline.isValid() ? QDateTime(day->date(), c.deadline.time()) : *day;
    });
}

QCoro::Task<void> StudentApplicationManagerDialog::save() {
    QPointer<StudentApplicationManagerDialog> self = this;
    // One run at a time: a second click or Enter finds Save disabled until the last case is sent.
    const ui::OnExit busy = ui::disableWhileBusy(save_);
    // Sent as they stand now; the dialog may close while they go.
    const QList<StudentApplicationCase> copies = applications_;
    const QString email = email_;
    VelmoraStore& store = VelmoraScope::store();
    for (const StudentApplicationCase& copy : copies) {
        StudentApplicationCase sent = copy;
        sent.lastUpdated = cloud::Clock::dateTime();
        // A failure ends the run here: the later cases are not sent and the dialog stays open.
        co_await store.updateApplicationCaseAndSync(email, std::move(sent));
    }
    if (self && !self->isFinished() && ui::PageStack::isShown(self))
        self->finish();
}

QCoro::Task<void> StudentApplicationManagerDialog::open(QWidget* context, QString studentEmail) {
    auto* dialog = new StudentApplicationManagerDialog(std::move(studentEmail), context->window());
    co_await ui::showDialog(context, dialog);
}

#include "staff/RecordEditorDialog.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "staff/AdminField.h"
#include "store/Formatting.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/DateTimePickers.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Switch.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;
// Between the fields and the scroll bar, once the form scrolls.
constexpr int scrollBarGap = 2;

// Kept free beside the fields, so that none slips under the scroll bar once the form scrolls: the
// width of a scroll bar in the current look.
int scrollBarRoom() {
    QScrollBar bar(Qt::Vertical);
    bar.ensurePolished();
    return bar.sizeHint().width() + scrollBarGap;
}

QString textOf(const QWidget* field) {
    if (auto* line = qobject_cast<const ui::TextField*>(field))
        return line->text();
    if (auto* lines = qobject_cast<const ui::TextArea*>(field))
        return lines->text();
    if (auto* admin = qobject_cast<const AdminField*>(field))
        return admin->text();
    return {};
}

} // namespace

void styleAsDateField(ui::Button* button) {
    button->setObjectName(QStringLiteral("recordDateButton"));
    button->setStyleSheet(
        QStringLiteral("#recordDateButton { padding: 10px 12px; border-radius: 12px; min-height: 22px; "
                       "font-weight: 500; }"));
}

RecordEditorDialog::RecordEditorDialog(const QString& title, double preferredWidth, double fullWidthInset,
                                       QWidget* parent)
    : ui::Dialog(title, parent)
    , preferredWidth_(preferredWidth)
    , fullWidthInset_(fullWidthInset)
    , catalogSaves_(std::make_shared<CatalogSaves>()) {
    QWidget* window = parent ? parent->window() : nullptr;
    const int windowWidth = window ? window->width() : 1280;
    followWindowWidth(windowWidth, [this](int width) { return cardWidthFor(width); });
    form_ = new QWidget;
    flow_ = new ui::FlowLayout(form_, 12, 12);
    flow_->setContentsMargins(0, 0, 0, 0);
    scroll_ = ui::scrollingContent(form_, cardWidthFor(windowWidth) - 2 * cardPadding);
    scroll_->setFocusPolicy(Qt::NoFocus);
    setContent(scroll_);
    // The fields take their widths for the new window too, and the form is measured again at them.
    ui::followWindowWidth(this, [this](int) { layOutFields(); });
}

int RecordEditorDialog::cardWidthFor(int windowWidth) const {
    // The form is the preferred width where the window has room; the card's padding and the scroll bar's
    // room go around it.
    return int(
        responsiveDialogWidth(QSizeF(windowWidth, 0), preferredWidth_ + 2 * cardPadding + scrollBarRoom()));
}

void RecordEditorDialog::layOutFields() {
    const QWidget* window = this->window();
    const QSizeF view = window && window != this ? QSizeF(window->size()) : QSizeF(1280, 720);
    const int room = cardWidthFor(int(view.width())) - 2 * cardPadding - scrollBarRoom();
    for (const Field& field : fields_) {
        if (!field.width)
            continue;
        const FieldWidth& width = *field.width;
        const double wanted = width.wanted > 0
                                  ? responsiveDialogFieldWidth(view, preferredWidth_, width.wanted,
                                                               width.minimum, width.columns)
                                  : responsiveDialogFullWidth(view, preferredWidth_, fullWidthInset_);
        field.widget->setFixedWidth(std::min(room, int(wanted)));
    }
    // A phone's form takes one field a row, each at its own width; the date button needs no room for a
    // label line beside it then.
    const bool narrow = ui::isNarrowWidth(view.width());
    flow_->setItemWidth(narrow ? room : 0);
    if (date_.spacer) {
        date_.spacer->changeSize(0, narrow ? 0 : date_.labelRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
        date_.button->parentWidget()->layout()->invalidate();
    }
    setMaximumContentHeight(int(responsiveDialogMaxHeight(view)));
    // Other widths may take other rows: the card asks for its height again.
    scroll_->updateGeometry();
}

void RecordEditorDialog::addWidget(QWidget* widget, const QString& label, std::optional<FieldWidth> width) {
    fields_.append({widget, label, width});
    flow_->addWidget(widget);
}

ui::TextField* RecordEditorDialog::addText(const QString& label, const QString& text, FieldWidth width,
                                           ui::Icon icon) {
    auto* field = new ui::TextField(label, icon);
    field->setText(text);
    addWidget(field, label, width);
    return field;
}

ui::TextArea* RecordEditorDialog::addLines(const QString& label, int lines, const QString& text,
                                           const QString& hint) {
    auto* field = new ui::TextArea(label, lines);
    field->setText(text);
    field->setHint(hint);
    addWidget(field, label, fullWidth);
    return field;
}

AdminField* RecordEditorDialog::addAdminField(const QString& label, const QString& text,
                                              double preferredWidth, int lines) {
    auto* field = new AdminField(label, preferredWidth, lines);
    field->setText(text);
    addWidget(field, label, std::nullopt);
    return field;
}

ui::Choice* RecordEditorDialog::addChoice(const QString& label, const QStringList& options, QString& value,
                                          FieldWidth width) {
    auto* choice = new ui::Choice(label);
    choice->setOptions(options);
    return addPicks(choice, value, value, width);
}

ui::Choice* RecordEditorDialog::addStaffChoice(const QString& label, QString& email, FieldWidth width) {
    const VelmoraStore& store = VelmoraScope::store();
    QList<ui::Choice::Option> staff;
    for (const records::StaffAdvisor& advisor : store.staffAdvisors())
        staff.append({advisor.name, advisor.email});
    if (staff.isEmpty()) {
        const cloud::Settings& settings = cloud::Settings::current();
        staff.append({settings.mainAdminName(), settings.mainAdminEmail()});
    }
    auto* choice = new ui::Choice(label, ui::icons::person);
    choice->setOptions(staff);
    const bool listed = std::any_of(staff.cbegin(), staff.cend(), [&email](const ui::Choice::Option& entry) {
        return entry.value == email;
    });
    return addPicks(choice, listed ? email : staff.first().value, email, width);
}

ui::Choice* RecordEditorDialog::addPicks(ui::Choice* choice, const QString& shown, QString& value,
                                         FieldWidth width) {
    choice->setValue(shown);
    // Only the user's picks reach the value: filling the box emits nothing.
    connect(choice, &ui::Choice::chosen, this, [&value](const QString& picked) {
        if (!picked.isEmpty())
            value = picked;
    });
    addWidget(choice, choice->label(), width);
    return choice;
}

ui::SwitchTile* RecordEditorDialog::addSwitch(const QString& label, bool& value, FieldWidth width) {
    auto* tile = new ui::SwitchTile(label);
    tile->control()->setChecked(value);
    connect(tile->control(), &QAbstractButton::toggled, this, [&value](bool on) { value = on; });
    addWidget(tile, label, width);
    return tile;
}

ui::Button* RecordEditorDialog::addDateButton(ui::Icon icon, std::function<QString(const QDateTime&)> label,
                                              QDateTime& value, QDate first, QDate last, bool withTime,
                                              FieldWidth width) {
    ui::Button* button = ui::outlinedButton(label(value), icon);
    styleAsDateField(button);
    date_ = {button, &value, std::move(label), first, last, withTime};
    connect(button, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(pickDateTime(), QString::fromLatin1(metaObject()->className()),
                                            QStringLiteral("Record date pick failed"));
    });
    // Level with the boxes of the fields beside it, under their labels.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* probe = ui::textLabel(QStringLiteral(" "), ui::TextStyle::labelLarge, 600);
    date_.labelRoom = probe->sizeHint().height() + 6;
    delete probe;
    date_.spacer = new QSpacerItem(0, date_.labelRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(date_.spacer);
    column->addWidget(button);
    addWidget(holder, QString(), width);
    return button;
}

QCoro::Task<void> RecordEditorDialog::pickDateTime() {
    QPointer<RecordEditorDialog> self = this;
    const QDateTime current = *date_.value;
    // The keyboard goes on from the button once the pickers have closed, whatever was chosen.
    const ui::OnExit refocus([self] {
        if (self && !self->isFinished())
            self->date_.button->setFocus(Qt::OtherFocusReason);
    });
    const std::optional<QDateTime> day = co_await ui::pickDate(this, date_.first, date_.last, current.date());
    if (!self || isFinished() || !day)
        co_return;
    QDateTime chosen = *day;
    if (date_.withTime) {
        const std::optional<QTime> time = co_await ui::pickTime(this, current.time());
        if (!self || isFinished() || !time)
            co_return;
        chosen = QDateTime(day->date(), *time);
    }
    *date_.value = chosen;
    date_.button->setText(date_.label(chosen));
}

void RecordEditorDialog::require(QWidget* field) {
    required_.append(field);
}

void RecordEditorDialog::finishForm() {
    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    save_ = addAction(
        QStringLiteral("Save"),
        [this] {
            VelmoraScope::store().startDetached(save(), QString::fromLatin1(metaObject()->className()),
                                                QStringLiteral("Record save failed"));
        },
        true);
    layOutFields();
    ui::orderTabsAlongLayouts(this);
}

QCoro::Task<void> RecordEditorDialog::save() {
    // No marking while a required text is blank, and no message unless the variant gave one.
    if (std::any_of(required_.cbegin(), required_.cend(),
                    [](const QWidget* field) { return textOf(field).trimmed().isEmpty(); })) {
        if (!incompleteMessage_.isEmpty())
            ui::showMessage(this, incompleteMessage_);
        co_return;
    }
    QPointer<RecordEditorDialog> self = this;
    const auto shown = [&self] { return self && !self->isFinished() && ui::PageStack::isShown(self); };
    // One record per press: unless the variant keeps it enabled, a second click or Enter finds Save
    // disabled until the store has answered.
    const ui::OnExit busy = ui::disableWhileBusy(lockSaveWhileSaving_ ? save_ : nullptr);
    try {
        co_await upsert(VelmoraScope::store());
    } catch (const CatalogEntryTaken& taken) {
        // The user's to resolve: another name, or that entry's own editor.
        if (shown())
            ui::showMessage(self, QString::fromUtf8(taken.what()));
        co_return;
    }
    if (shown())
        self->finish();
}

// What this dialog's saves of catalogue entries did and do.
struct RecordEditorDialog::CatalogSaves {
    // The identifiers its saves got past the store's check.
    QSet<QString> created;
    // By identifier: settles when its create has ended.
    QHash<QString, QFuture<void>> creating;
};

QCoro::Task<void>
RecordEditorDialog::upsertCatalogEntry(QString id, QString givenId,
                                       std::function<QCoro::Task<void>(VelmoraStore::CatalogUpsert)> upsert) {
    using Mode = VelmoraStore::CatalogUpsert;
    const std::shared_ptr<CatalogSaves> saves = catalogSaves_;
    // A press while this dialog's create of the entry runs waits for it, so that the entry it put in the
    // store's catalogue is not refused as taken by someone else.
    for (QFuture<void> running = saves->creating.value(id); running.isValid() && !running.isFinished();
         running = saves->creating.value(id))
        co_await running;
    if ((!givenId.isEmpty() && id == givenId) || saves->created.contains(id)) {
        co_await upsert(Mode::edit);
        co_return;
    }
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    saves->creating.insert(id, settled->future());
    const ui::OnExit settle([settled] { settled->finish(); });
    try {
        co_await upsert(Mode::create);
    } catch (const CatalogEntryTaken&) {
        throw;
    } catch (...) {
        // Taken as a failure past the check, which put the entry in the store's catalogue: a retry edits
        // it rather than being refused as taken by itself.
        saves->created.insert(id);
        throw;
    }
    saves->created.insert(id);
}

QString RecordEditorDialog::newRecordId(const QString& prefix) {
    if (newRecordId_.isEmpty())
        newRecordId_ = cloud::Ids::millisId(prefix);
    return newRecordId_;
}

QString RecordEditorDialog::staffName(const VelmoraStore& store, const QString& email) {
    return store.visibleStaffName(email, emailLocalPart(email));
}

QList<QWidget*> RecordEditorDialog::fields() const {
    QList<QWidget*> widgets;
    for (const Field& field : fields_)
        widgets.append(field.widget);
    return widgets;
}

template <class Control> Control* RecordEditorDialog::find(const QString& label) const {
    for (const Field& field : fields_)
        if (field.label == label)
            if (auto* control = qobject_cast<Control*>(field.widget))
                return control;
    return nullptr;
}

ui::TextField* RecordEditorDialog::textField(const QString& label) const {
    return find<ui::TextField>(label);
}

ui::TextArea* RecordEditorDialog::textArea(const QString& label) const {
    return find<ui::TextArea>(label);
}

ui::Choice* RecordEditorDialog::choice(const QString& label) const {
    return find<ui::Choice>(label);
}

ui::SwitchTile* RecordEditorDialog::switchTile(const QString& label) const {
    return find<ui::SwitchTile>(label);
}

AdminField* RecordEditorDialog::adminField(const QString& label) const {
    return find<AdminField>(label);
}

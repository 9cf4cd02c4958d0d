/*
 * Lets a student book a consultation and change or cancel scheduled ones. What it shows comes from
 * the store: refresh fills empty fields and brings the header, slots, guidance note and history up
 * to date. A click on a tile writes consultationType_ or timeSlot_, and refreshSelection then
 * checks the tile that matches; tiles do not check themselves. The booking button starts
 * bookConsultation, which validates the fields and awaits the store with those two choices. Sizing
 * runs apart from this: a resize of the booking panel reports its inner width to applyPanelWidth,
 * which sizes both tile grids.
 */
#include "student/ConsultationPage.h"

#include "cloud/Clock.h"
#include "shell/ConsultationSlotDate.h"
#include "shell/FeatureBullet.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/ConsultationRescheduleDialog.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <functional>

using records::ConsultationRecord;

namespace {

// Passed with a failure text to startDetached for booking, changing and cancelling alike.
const char* const errorSource = "ConsultationPage";

// Pixels. introWidth and introGap are also subtracted in applyPanelWidth to get the form's width,
// so the layout and that sum must keep using the same constants.
constexpr int introWidth = 290;
constexpr int introGap = 18;
constexpr int stackedGap = 16;
constexpr int tileGap = 12;
constexpr int fieldGap = 14;
constexpr int panelPadding = 22;

const QColor tileCream{0xFB, 0xF6, 0xEE};
const QColor sand{0xF1, 0xE4, 0xCF};

// A topic's icon, from its text: the first rule that applies.
ui::Icon topicIcon(const QString& topic) {
    // Order matters, since a topic may match several rules: "University & course guidance"
    // contains both "course" and "uni" and gets the book, because "course" is tested first.
    // Matching ignores case and looks inside words; "Post-arrival support" matches nothing and
    // falls through to the support agent.
    const QString lower = topic.toLower();
    if (lower.contains(QLatin1String("visa")))
        return ui::icons::verified_user;
    if (lower.contains(QLatin1String("budget")))
        return ui::icons::savings;
    if (lower.contains(QLatin1String("course")))
        return ui::icons::menu_book;
    if (lower.contains(QLatin1String("uni")))
        return ui::icons::school;
    return ui::icons::support_agent;
}

// A selectable tile for a topic or a slot: the icon, the label (two lines at most) and a one-line
// subtitle; dark teal with white text and a check mark while selected, light cream otherwise.
class ChoiceCard : public QAbstractButton {
public:
    // A click calls onTap, the page records the choice and calls setChecked on its tiles, and the
    // resulting toggled signal runs restyle. The tile itself changes no state on a click.
    ChoiceCard(const QString& label, ui::Icon icon, const QString& subtitle, std::function<void()> onTap,
               QWidget* parent = nullptr)
        : QAbstractButton(parent) {
        // The label is the tile's accessible name, not its text: a button's text would make the "&" of
        // a topic a keyboard mnemonic.
        setAccessibleName(label);
        setAccessibleDescription(subtitle.trimmed());
        setCheckable(true);
        // The page unchecks the other tiles itself in refreshSelection, so Qt's own exclusivity
        // among siblings stays off.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // A narrow tile may wrap its label onto a second line, so its height has to follow from
        // its width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        icon_ = ui::iconLabel(icon, 20, ui::palette::seed, this);
        icon_->setFixedSize(36, 36);
        icon_->setAlignment(Qt::AlignCenter);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        label_ = new ui::ElidedLabel(label, 2, this);
        texts->addWidget(label_);
        // With a blank subtitle subtitle_ stays null, which is why event and restyle test it
        // before use.
        if (!subtitle.trimmed().isEmpty()) {
            subtitle_ = new ui::ElidedLabel(subtitle.trimmed(), 1, this);
            texts->addWidget(subtitle_);
        }
        row->addLayout(texts, 1);
        check_ = ui::iconLabel(ui::icons::check_circle, 20, ui::palette::white, this);
        row->addWidget(check_, 0, Qt::AlignVCenter);
        // The labels show the tile; the tile takes the clicks.
        for (QLabel* part : findChildren<QLabel*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);

        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        connect(this, &QAbstractButton::toggled, this, [this] { restyle(); });
        // A new tile is unchecked and has emitted no toggled signal yet, so the first styling,
        // which also hides the check mark, is done by hand.
        restyle();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, so that the one-pixel outline is centred within the
        // edge pixels and is neither blurred nor cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(isChecked() ? QPen(ui::palette::seed, 1) : QPen(ui::palette::cardBorder, 1));
        painter.setBrush(isChecked() ? ui::palette::seed : tileCream);
        painter.drawRoundedRect(box, 18, 18);
        // The focus ring lies 2 px inside the box, and its radius is 2 less (16 against 18) so the
        // two curves run parallel. It turns gold on a selected tile, where the seed colour would
        // vanish into the fill.
        if (hasFocus()) {
            painter.setPen(QPen(isChecked() ? ui::palette::softGold : ui::palette::seed, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 16, 16);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Makes Return and Enter act like a mouse click. Returning without the base call leaves
        // the event accepted, so it does not travel on to a parent widget.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // The tile takes the mouse for its labels, so it shows a cut label whole in their place.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            // Either line being cut is enough, and the tooltip then shows both in full. When
            // nothing is cut, a tooltip still on screen is taken down instead.
            const bool cut = label_->isElided() || (subtitle_ && subtitle_->isElided());
            // Escaped into markup of our own: a tooltip would read markup in the data as such.
            QString shown = accessibleName().toHtmlEscaped();
            if (subtitle_)
                shown += QStringLiteral("<br>") + subtitle_->text().toHtmlEscaped();
            if (cut)
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QStringLiteral("<p>") + shown + QStringLiteral("</p>"), this);
            else
                QToolTip::hideText();
            // Reported as handled in both cases, so the default tooltip handling does not run as
            // well.
            return true;
        }
        return QAbstractButton::event(event);
    }
    // A selected tile stays selected when clicked again; the page decides what is selected.
    void nextCheckState() override {}

private:
    // Brings the labels, the icon and the check mark in line with isChecked(). The box behind them
    // is not styled here: paintEvent reads the same state, hence the update() at the end.
    void restyle() {
        const bool on = isChecked();
        const QColor ink = on ? ui::palette::white : ui::palette::ink;
        ui::styleLabel(label_, ui::TextStyle::bodyMedium, 700, ink);
        if (subtitle_)
            ui::styleLabel(subtitle_, ui::TextStyle::bodySmall, 500,
                           on ? ui::withOpacity(ui::palette::white, 0.82) : ui::palette::mutedInk);
        // name() gives "#rrggbb" without alpha, so the translucent white behind a selected icon
        // has to be written out as rgba.
        icon_->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                .arg((on ? ui::palette::white : ui::palette::seed).name(),
                     on ? QStringLiteral("rgba(255,255,255,0.16)") : ui::palette::calm.name()));
        check_->setVisible(on);
        update();
    }

    QLabel* icon_ = nullptr;
    ui::ElidedLabel* label_ = nullptr;
    ui::ElidedLabel* subtitle_ = nullptr;
    QLabel* check_ = nullptr;
};

// A frame that reports its inner width (inside its layout's margins) whenever it is resized.
class WidthReportingFrame : public ui::GradientFrame {
public:
    // onWidth is called without a check on each resize, so it must not be empty.
    WidthReportingFrame(QList<QColor> colors, std::function<void(int)> onWidth)
        : ui::GradientFrame(std::move(colors))
        , onWidth_(std::move(onWidth)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class goes first, then the width is worked out: with the booking panel's
        // padding of 22, a contents width of 1044 is reported as 1000. Without a layout nothing is
        // subtracted.
        ui::GradientFrame::resizeEvent(event);
        const QMargins padding = layout() ? layout()->contentsMargins() : QMargins();
        onWidth_(contentsRect().width() - padding.left() - padding.right());
    }

private:
    std::function<void(int)> onWidth_;
};

// A fully rounded label on a tone.
class Pill : public QLabel {
public:
    Pill(const QString& text, const QColor& background, const QColor& ink)
        : background_(background) {
        // The history puts a record's status in a pill, and plain text keeps any markup in it from
        // being interpreted.
        setTextFormat(Qt::PlainText);
        setText(text);
        ui::styleLabel(this, ui::TextStyle::labelSmall, 700, ink);
        setContentsMargins(10, 4, 10, 4);
        // Maximum keeps the pill from being stretched beyond its text in a wider row.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        // Half the height as radius turns both ends into half circles at any font size.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter must be finished before QLabel opens its own on the same widget; two active
        // painters on one widget are not allowed. The text then lands on top of the background.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor background_;
};

} // namespace

// These texts serve as tile labels, as the topic stored with a booking and as the key
// refreshSelection compares. The first is the default topic, and topicIcon picks icons by words in
// them, so rewording one can change its icon.
const QStringList& ConsultationPage::topics() {
    static const QStringList all{
        QStringLiteral("University & course guidance"),
        QStringLiteral("Accommodation & living support"),
        QStringLiteral("Part-time jobs & student life"),
        QStringLiteral("Application documentation"),
        QStringLiteral("Visa guidance"),
        QStringLiteral("Post-arrival support"),
    };
    return all;
}

// Without an initialTopic the first entry of topics() is chosen. A given topic is kept as it is:
// if it equals no tile's label, no topic tile is checked, and a booking carries that text until a
// tile is clicked.
ConsultationPage::ConsultationPage(QString email, std::optional<QString> initialTopic,
                                   std::optional<QString> initialNotes, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email))
    , consultationType_(initialTopic.value_or(topics().first())) {
    setObjectName(QStringLiteral("consultationPage"));
    // refresh uses the fields, grids and banners created further down, so the constructor calls it
    // directly only as its last step.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 20, 20, 28);
    column_->setSpacing(18);

    // The width callback reaches for the introduction, the field row and both grids. All of these
    // are built before the panel joins the page's layout and can be resized by it.
    auto* panel =
        new WidthReportingFrame({ui::palette::white}, [this](int width) { applyPanelWidth(width); });
    panel->setObjectName(QStringLiteral("consultationBookingPanel"));
    panel->setRadius(28);
    panel->setBorder(ui::palette::cardBorder);
    panelRow_ = new QBoxLayout(QBoxLayout::TopToBottom, panel);
    panelRow_->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    panelRow_->setSpacing(stackedGap);
    introduction_ = buildIntroduction();
    panelRow_->addWidget(introduction_, 0, Qt::AlignTop);
    panelRow_->addWidget(buildForm(), 1);
    // Has to follow buildForm, which creates notesField_.
    if (initialNotes)
        notesField_->setText(*initialNotes);

    auto* history = new QWidget;
    historyColumn_ = new QVBoxLayout(history);
    historyColumn_->setContentsMargins(0, 0, 0, 0);
    historyColumn_->setSpacing(12);
    emptyHistory_ = ui::textLabel(QStringLiteral("No consultations booked yet."), ui::TextStyle::bodyMedium,
                                  400, ui::palette::mutedInk);
    // Stays first in the column for good; refreshHistory only hides or shows it and appends the
    // rows after it.
    historyColumn_->addWidget(emptyHistory_);

    refreshHeader();
    column_->addWidget(panel);
    column_->addWidget(new SectionCard(QStringLiteral("Consultation history"), history));
    column_->addStretch(1);
    refresh();
}

// Sets no width of its own: applyPanelWidth fixes it at 290 px beside the form and releases it
// when the two are stacked.
QWidget* ConsultationPage::buildIntroduction() {
    auto* intro = new ui::GradientFrame({ui::palette::seed, QColor(0x12, 0x5E, 0x5F)});
    intro->setObjectName(QStringLiteral("consultationIntroduction"));
    intro->setRadius(24);
    auto* column = new QVBoxLayout(intro);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(new Pill(QStringLiteral("Consultation flow"), ui::withOpacity(ui::palette::white, 0.16),
                               ui::palette::white),
                      0, Qt::AlignLeft);
    column->addWidget(
        ui::textLabel(QStringLiteral("Book the right Velmora session in a clearer, guided way."),
                      ui::TextStyle::titleLarge, 800, ui::palette::white));
    column->addWidget(
        ui::textLabel(QStringLiteral("Choose your topic, reserve a time, and leave the context the "
                                     "team should prepare before meeting you."),
                      ui::TextStyle::bodyMedium, 400, ui::withOpacity(ui::palette::white, 0.86)));
    for (const char* bullet : {
             "Guided advice on university fit, course options, budget, visa steps, and next actions.",
             "Confirmation stays visible inside the app, and staff can help reschedule later if needed.",
             "Use notes to highlight priorities like London, part-time work, accommodation, or visa "
             "concerns.",
         })
        column->addWidget(new FeatureBullet(QString::fromUtf8(bullet)));

    auto* support = new QFrame;
    support->setObjectName(QStringLiteral("availableSupport"));
    // The selector names this one frame. A bare rule would cascade to the labels inside and draw
    // the border and background around each line too.
    support->setStyleSheet(
        QStringLiteral("#availableSupport { background: rgba(255,255,255,0.10); "
                       "border: 1px solid rgba(255,255,255,0.22); border-radius: 18px; }"));
    auto* lines = new QVBoxLayout(support);
    lines->setContentsMargins(16, 14, 16, 14);
    lines->setSpacing(6);
    lines->addWidget(ui::textLabel(QStringLiteral("Available support"), ui::TextStyle::titleMedium, 700,
                                   ui::palette::white));
    for (const char* line :
         {"Online consultation", "Guided application advice", "Follow-up visible in your portal"})
        lines->addWidget(ui::textLabel(QString::fromUtf8(line), ui::TextStyle::bodyMedium, 500,
                                       ui::withOpacity(ui::palette::white, 0.88)));
    column->addWidget(support);
    return intro;
}

// Creates the widgets that the refresh methods and applyPanelWidth work on. The slot grid starts
// empty and is filled by refreshSlots; item widths are set later, once the panel's width is known.
QWidget* ConsultationPage::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(
        ui::textLabel(QStringLiteral("Secure your consultation"), ui::TextStyle::titleLarge, 800));
    column->addWidget(ui::textLabel(
        QStringLiteral("Choose the topic, reserve a suitable slot, and tell Velmora what you want covered."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));

    QWidget* fields = ui::flowOf({}, fieldGap);
    fieldRow_ = ui::flowLayoutOf(fields);
    nameField_ = new ui::TextField(QStringLiteral("Student name"), ui::icons::person_outline);
    emailField_ = new ui::TextField(QStringLiteral("Student email"), ui::icons::mail_outline);
    emailField_->setText(email_);
    fieldRow_->addWidget(nameField_);
    fieldRow_->addWidget(emailField_);
    column->addWidget(fields);

    column->addSpacing(4);
    column->addWidget(
        ui::textLabel(QStringLiteral("Choose a consultation topic"), ui::TextStyle::titleMedium, 700));
    QWidget* topicHolder = ui::flowOf({}, tileGap);
    topicGrid_ = ui::flowLayoutOf(topicHolder);
    for (const QString& topic : topics()) {
        // The topic is captured by value, so the handler keeps its own copy. It calls only
        // refreshSelection, which also unchecks the tile chosen before.
        auto* tile = new ChoiceCard(topic, topicIcon(topic), QString(), [this, topic] {
            consultationType_ = topic;
            refreshSelection();
        });
        topicGrid_->addWidget(tile);
        topicTiles_.append(tile);
    }
    column->addWidget(topicHolder);

    column->addSpacing(4);
    column->addWidget(
        ui::textLabel(QStringLiteral("Choose a preferred time slot"), ui::TextStyle::titleMedium, 700));
    slotGridHolder_ = ui::flowOf({}, tileGap);
    slotGrid_ = ui::flowLayoutOf(slotGridHolder_);
    column->addWidget(slotGridHolder_);
    noSlotsBanner_ = new StatusBanner(QStringLiteral("No consultation times are currently published. Velmora "
                                                     "will share availability here soon."),
                                      StatusBanner::informationTone, ui::icons::event_busy);
    column->addWidget(noSlotsBanner_);
    // An empty layout that holds the place between the slots and the notes, so a guidance banner
    // created at any later time appears there.
    guidanceSlot_ = new QVBoxLayout;
    guidanceSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(guidanceSlot_);

    notesField_ = new ui::TextArea(QStringLiteral("Notes for Velmora"), 4);
    notesField_->setHint(QStringLiteral("Example: interested in London universities, private accommodation, "
                                        "part-time jobs, and visa planning."));
    column->addWidget(notesField_);

    bookButton_ = ui::filledButton(QStringLiteral("Book consultation"), ui::icons::check);
    // A click handler cannot await, so the task is handed to the store along with the text to
    // report if it fails.
    connect(bookButton_, &QPushButton::clicked, this, [this] {
        store_->startDetached(bookConsultation(), QString::fromUtf8(errorSource),
                              QStringLiteral("Consultation booking failed"));
    });
    column->addWidget(bookButton_, 0, Qt::AlignLeft);
    form_ = new ui::Form({nameField_, emailField_}, bookButton_, this);
    return form;
}

// Example: width 1000 puts the introduction beside the form, which gets 1000 - 290 - 18 = 692.
// That gives two columns of (692 - 12) / 2 = 340 and fields of min(300, 339) = 300. At 979 the
// parts are stacked, the form has all 979, and three columns of (979 - 24) / 3 = 318 fit.
void ConsultationPage::applyPanelWidth(int width) {
    const bool beside = width >= 980;
    // Direction, gap and introduction width change only when the 980 limit is crossed, not on each
    // resize step.
    if (beside != introBeside_) {
        introBeside_ = beside;
        panelRow_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        panelRow_->setSpacing(beside ? introGap : stackedGap);
        // Equal minimum and maximum pin the introduction to 290 px; 0 and QWIDGETSIZE_MAX are Qt's
        // defaults and set it free again.
        introduction_->setMinimumWidth(beside ? introWidth : 0);
        introduction_->setMaximumWidth(beside ? introWidth : QWIDGETSIZE_MAX);
    }
    // Clamped at 0, since a panel narrower than its own padding reports a negative width.
    const int formWidth = std::max(0, beside ? width - introWidth - introGap : width);
    tileColumns_ = formWidth >= 760 ? 3 : formWidth >= 500 ? 2 : 1;
    // Integer division rounds down, so a full row of tiles and gaps never exceeds the form: at
    // 761, three tiles of 245 and two gaps of 12 make 759.
    tileWidth_ = tileColumns_ == 1 ? formWidth : (formWidth - (tileColumns_ - 1) * tileGap) / tileColumns_;
    const int fieldWidth = std::min(300, formWidth >= 640 ? (formWidth - fieldGap) / 2 : formWidth);
    fieldRow_->setItemWidth(fieldWidth);
    sizeTiles(topicGrid_);
    sizeTiles(slotGrid_);
}

// Runs on each panel resize and after the slots are rebuilt, so a width already in place is not
// set again.
void ConsultationPage::sizeTiles(ui::FlowLayout* grid) {
    if (grid->itemWidth() != tileWidth_)
        grid->setItemWidth(tileWidth_);
}

void ConsultationPage::refresh() {
    // Fields the student emptied are filled again from the record on every refresh.
    const std::shared_ptr<const records::StudentRecord> student = store_->loadedStudent(email_);
    if (nameField_->text().isEmpty() && student)
        nameField_->setText(student->name);
    // The page's own email wins; the record's is used only if the page was opened without one.
    // With neither, the field stays empty.
    if (emailField_->text().isEmpty())
        emailField_->setText(email_.isEmpty() && student ? student->email : email_);

    refreshHeader();
    refreshSlots();
    refreshGuidance();
    refreshHistory();
}

// The banner's own text serves as the record of what is shown. An unchanged note leaves the banner
// alone, and an empty note with no banner counts as equal, so nothing is built.
void ConsultationPage::refreshGuidance() {
    const QString note = store_->consultationAvailability().guidanceNote;
    const QString shownNote = guidanceBanner_ ? guidanceBanner_->messageLabel()->text() : QString();
    if (note != shownNote) {
        // Deleting the banner also takes it out of guidanceSlot_; on the first note the pointer is
        // null and delete does nothing.
        delete guidanceBanner_;
        guidanceBanner_ =
            note.isEmpty() ? nullptr : new StatusBanner(note, StatusBanner::informationTone, ui::icons::info);
        if (guidanceBanner_)
            guidanceSlot_->addWidget(guidanceBanner_);
    }
}

void ConsultationPage::refreshHeader() {
    const QList<SummaryStat> stats{
        {QStringLiteral("Formats"), QStringLiteral("Online")},
        {QStringLiteral("Topics"), QString::number(topics().size())},
        {QStringLiteral("Booked"), QString::number(store_->consultationsForStudent(email_).size())},
    };
    // Built on the first call and reused afterwards, with only its figures replaced. Inserting at
    // index 0 keeps it on top whatever the column already holds.
    if (!header_) {
        header_ = new HeroSummary(
            QStringLiteral("Book a consultation"),
            QStringLiteral("Schedule a guided session with your team to understand the university, location, "
                           "budget, visa path, and next steps."),
            stats);
        column_->insertWidget(0, header_);
    }
    header_->setStats(stats);
}

// Compares the offer with the one last shown through a flat list of four strings per slot, in
// order. A changed name, date or sequence therefore rebuilds the tiles, while an equal list keeps
// them.
void ConsultationPage::refreshSlots() {
    const QList<BookableConsultationSlot> bookable = store_->bookableConsultationSlots();
    const QDateTime now = cloud::Clock::dateTime();
    QStringList key;
    QStringList displayLabels;
    QStringList shownLabels;
    for (const BookableConsultationSlot& slot : bookable) {
        shownLabels.append(datedSlotLabel(slot.slotLabel, now));
        // The shown date is part of the offer: a slot that has passed moves on to next week.
        key << slot.slotLabel << slot.staffName << slot.displayLabel << shownLabels.last();
        displayLabels.append(slot.displayLabel);
    }
    // The chosen slot stays one that is offered.
    if (!displayLabels.isEmpty() && !displayLabels.contains(timeSlot_))
        timeSlot_ = displayLabels.first();

    if (key != slotKey_ || slotTiles_.isEmpty() != bookable.isEmpty()) {
        slotKey_ = key;
        // Rebuilt only when the offer changed, so a focused tile keeps its focus otherwise.
        qDeleteAll(slotTiles_);
        slotTiles_.clear();
        for (qsizetype i = 0; i < bookable.size(); ++i) {
            const BookableConsultationSlot& slot = bookable[i];
            const QString displayLabel = slot.displayLabel;
            const QString subtitle =
                slot.staffName.trimmed().isEmpty() ? QString() : QStringLiteral("With ") + slot.staffName;
            // The tile shows the dated label, but the choice is remembered by displayLabel, which
            // bookConsultation later uses to look the slot up.
            auto* tile = new ChoiceCard(shownLabels[i], ui::icons::schedule, subtitle, [this, displayLabel] {
                timeSlot_ = displayLabel;
                // Does not go through refreshSlots, which could delete this very tile while its
                // click is still being handled.
                refreshSelection();
            });
            tile->setProperty("displayLabel", displayLabel);
            slotGrid_->addWidget(tile);
            slotTiles_.append(tile);
        }
        sizeTiles(slotGrid_);
    }
    slotGridHolder_->setVisible(!bookable.isEmpty());
    noSlotsBanner_->setVisible(bookable.isEmpty());
    // Needed after a rebuild, as new tiles start unchecked, and also when only timeSlot_ has
    // changed.
    refreshSelection();
}

// Sets every tile, but setChecked emits toggled only on a real change, so just the tiles that
// switch are restyled.
void ConsultationPage::refreshSelection() {
    for (QAbstractButton* tile : std::as_const(topicTiles_))
        tile->setChecked(tile->accessibleName() == consultationType_);
    for (QAbstractButton* tile : std::as_const(slotTiles_))
        tile->setChecked(tile->property("displayLabel").toString() == timeSlot_);
}

void ConsultationPage::refreshHistory() {
    const QList<ConsultationRecord> consultations = store_->consultationsForStudent(email_);
    // historyBuilt_ covers the first run: a student with no consultations would otherwise compare
    // equal to the initial empty list, and the visibility of the empty text would not be set.
    if (historyBuilt_ && consultations == historyShown_)
        return;
    historyBuilt_ = true;
    historyShown_ = consultations;
    qDeleteAll(historyRows_);
    historyRows_.clear();
    for (const ConsultationRecord& consultation : consultations) {
        QWidget* row = buildHistoryRow(consultation);
        historyColumn_->addWidget(row);
        historyRows_.append(row);
    }
    emptyHistory_->setVisible(consultations.isEmpty());
}

// Only the exact status "Scheduled" gets a dated time and the two buttons. Any other status shows
// the stored slot text and the student's name, and the row ends there.
QWidget* ConsultationPage::buildHistoryRow(const ConsultationRecord& consultation) {
    auto* row = new ui::GradientFrame({ui::palette::white});
    row->setRadius(20);
    row->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    QLabel* icon = ui::iconLabel(ui::icons::calendar_month, 20, ui::palette::seed);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                            .arg(ui::palette::seed.name(), ui::palette::calm.name()));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::textLabel(consultation.topic, ui::TextStyle::titleMedium, 700));
    const bool scheduled = consultation.status == QLatin1String("Scheduled");
    // A scheduled one names the date its weekly slot next falls on.
    const QString when =
        scheduled ? datedSlotLabel(consultation.timeSlot, cloud::Clock::dateTime()) : consultation.timeSlot;
    texts->addWidget(ui::textLabel(when, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    top->addLayout(texts, 1);
    auto* status = new Pill(consultation.status, scheduled ? ui::palette::calm : sand, ui::palette::ink);
    status->setObjectName(QStringLiteral("consultationStatus"));
    top->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(top);

    if (!scheduled) {
        column->addWidget(
            ui::textLabel(consultation.studentName, ui::TextStyle::bodySmall, 500, ui::palette::mutedInk));
        return row;
    }
    auto* actions = new QWidget;
    auto* flow = new ui::FlowLayout(actions, 8, 8);
    // 52 is the icon's 40 plus the 12 of spacing after it, which lines the buttons up with the
    // topic text above.
    flow->setContentsMargins(52, 0, 0, 0);
    // "&&" shows one "&" (a single one would mark a mnemonic).
    auto* change = ui::outlinedButton(QStringLiteral("Change date && time"), ui::icons::schedule);
    // The record is captured by value, because the reference passed in belongs to the list in
    // refreshHistory and is gone by the time of a click.
    connect(change, &QPushButton::clicked, this, [this, consultation] {
        store_->startDetached(changeConsultationTime(this, email_, consultation),
                              QString::fromUtf8(errorSource), QStringLiteral("Consultation change failed"));
    });
    auto* cancel = ui::textButton(QStringLiteral("Cancel"), ui::icons::close);
    connect(cancel, &QPushButton::clicked, this, [this, consultation] {
        store_->startDetached(cancelConsultationAfterAsking(this, email_, consultation),
                              QString::fromUtf8(errorSource), QStringLiteral("Consultation cancel failed"));
    });
    flow->addWidget(change);
    flow->addWidget(cancel);
    column->addWidget(actions);
    return row;
}

// Everything up to the co_await runs in one go on the click. Validation and the setting of
// booking_ thus cannot interleave with a second call, which finds booking_ true and leaves.
QCoro::Task<void> ConsultationPage::bookConsultation() {
    if (booking_)
        co_return;
    const QString name = nameField_->text();
    const QString typedEmail = emailField_->text();
    // Both fields are judged before either can end the call, so two mistakes show at once. An
    // empty string clears an earlier error.
    nameField_->setError(name.trimmed().isEmpty() ? QStringLiteral("Enter the student name.") : QString());
    emailField_->setError(!typedEmail.contains(u'@') ? QStringLiteral("Enter a valid email.") : QString());
    if (!form_->reportErrors())
        co_return;
    // Looked up afresh, since the store's offer may differ from the tiles. Without a match nothing
    // is booked and booking_ stays untouched.
    const std::optional<BookableConsultationSlot> slot =
        store_->bookableConsultationSlotByDisplayLabel(timeSlot_);
    if (!slot)
        co_return;

    // The page may be closed during the wait. After it, only self, the message and the other local
    // copies may be used until self has been checked.
    QPointer<ConsultationPage> self = this;
    VelmoraStore& store = *store_;
    // A copy, so the confirmation names the topic that was sent even if another tile is clicked
    // meanwhile.
    const QString topic = consultationType_;
    booking_ = true;
    bookButton_->setEnabled(false);
    QString message;
    try {
        VelmoraStore::ConsultationBookingDraft booking{
            .studentEmail = email_,
            .studentName = name.trimmed(),
            .topic = topic,
            .timeSlot = slot->displayLabel,
            .notes = notesField_->text().trimmed(),
        };
        co_await store.addConsultationAndSync(std::move(booking));
        // Built from slot and topic, both held by the coroutine, and not from members, because the
        // check of self comes only later.
        message =
            QStringLiteral("Consultation booked for ") +
            datedSlotLabel(slot->displayLabel, cloud::Clock::dateTime()) + QStringLiteral(" on ") + topic +
            QStringLiteral(". Velmora will send a confirmation email to your inbox automatically, and you "
                           "can change the date and time later from your portal if needed.");
    } catch (...) {
        // A failure becomes the message instead of leaving the coroutine, so the code below runs
        // either way and the button is enabled again.
        message = readableFailure(std::current_exception());
    }
    if (!self)
        co_return;
    booking_ = false;
    bookButton_->setEnabled(true);
    // A student who has moved to another page gets no message from this one.
    if (ui::PageStack::isShown(this))
        ui::showMessage(this, message);
}

// Leaving out initialTopic preselects the first topic, and leaving out initialNotes opens the form
// with empty notes.
QWidget* buildConsultationBookingRoute(const QString& email, std::optional<QString> initialTopic,
                                       std::optional<QString> initialNotes) {
    return buildStudentStandaloneRoute(
        new ConsultationPage(email, std::move(initialTopic), std::move(initialNotes)),
        QStringLiteral("Consultation booking"));
}

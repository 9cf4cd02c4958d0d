/*
 * Builds the cards that show one accommodation listing to a student, together with the toggle that
 * selects it. The result card lays out picture, heading, texts and buttons, and a click or key on
 * it leads through openDetails to the listing's page. The toggle keeps no selection state of its
 * own: refresh reads it from the store, and toggle asks the store to change it, then reads it back
 * for the message. The card for a chosen listing gets its state and its actions from the caller
 * instead.
 */
#include "student/AccommodationCard.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/AccommodationDetailPage.h"
#include "student/AccommodationFilters.h"
#include "student/AccommodationImage.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

using records::AccommodationListing;

namespace {

// Used for the column's margins and for the width at which the buttons go side by side, so both
// stay in step when it changes.
constexpr int cardMargin = 18;

// An address of blanks only becomes empty, which the select button takes as no student.
QString normalizedStudent(const QString& email) {
    return email.trimmed().toLower();
}

// Two buttons side by side, each half the width less 5 px, when the card is wide enough; else one under
// the other at full width, 10 px apart.
class ButtonPair : public QWidget {
public:
    ButtonPair(QWidget* first, QWidget* second, int sideBySideFrom, QWidget* parent = nullptr)
        : QWidget(parent)
        , first_(first)
        , second_(second)
        , sideBySideFrom_(sideBySideFrom) {
        // Reparenting gives this widget ownership of both buttons and makes the positions set in
        // resizeEvent relative to it. There is no layout, so nothing else would place them.
        first_->setParent(this);
        second_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool sideBySide(int width) const { return width >= sideBySideFrom_; }
    // Makes the parent layout ask heightForWidth instead of relying on the size hint, which holds
    // the side-by-side height only.
    bool hasHeightForWidth() const override { return true; }
    // Must follow the same split as resizeEvent, or the buttons would not fit the height granted.
    // With a threshold of 394, a width of 394 gives halves of (394 - 10) / 2 = 192 and the taller
    // button sets the height; at 393 the two full-width heights and the gap add up. Both widgets
    // have to answer heightForWidth, as their size hints are not asked.
    int heightForWidth(int width) const override {
        if (sideBySide(width)) {
            const int half = (width - gap) / 2;
            return qMax(first_->heightForWidth(half), second_->heightForWidth(half));
        }
        return first_->heightForWidth(width) + gap + second_->heightForWidth(width);
    }
    QSize sizeHint() const override { return {sideBySideFrom_, heightForWidth(sideBySideFrom_)}; }
    // The zero width lets the pair shrink below its threshold, so that the stacked form can be
    // reached.
    QSize minimumSizeHint() const override { return {0, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width();
        if (sideBySide(w)) {
            const int half = (w - gap) / 2;
            const int h = heightForWidth(w);
            // Both get the height of the taller one, so their edges line up. The second is placed
            // from the right edge: at a width of 395 half is 192, it starts at 203, and the odd
            // pixel goes into the gap.
            first_->setGeometry(0, 0, half, h);
            second_->setGeometry(w - half, 0, half, h);
        } else {
            const int top = first_->heightForWidth(w);
            first_->setGeometry(0, 0, w, top);
            second_->setGeometry(0, top + gap, w, second_->heightForWidth(w));
        }
    }
    bool event(QEvent* event) override {
        // With no layout here, Qt sends this event when a button reports a changed size, for
        // instance after a new text. Passing it on makes the outer layout ask for the height
        // again.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }

private:
    static constexpr int gap = 10;
    QWidget* first_;
    QWidget* second_;
    int sideBySideFrom_;
};

// A rounded pill of text, for prices and states.
QWidget* pill(const QString& text, const QColor& background, const QColor& ink, int maxLines,
              int maximumWidth = QWIDGETSIZE_MAX) {
    auto* frame = new ui::GradientFrame({background});
    frame->setRadius(14);
    frame->setMaximumWidth(maximumWidth);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 6, 12, 6);
    auto* label = new ui::ElidedLabel(text, maxLines, frame);
    ui::styleLabel(label, ui::TextStyle::labelLarge, 700, ink);
    label->setAlignment(Qt::AlignHCenter);
    row->addWidget(label);
    return frame;
}

// The title on up to two lines over a one-line subtitle, with a pill at the right.
QHBoxLayout* heading(QWidget* owner, const QString& title, const QString& subtitle, QWidget* trailing) {
    // The row has no parent yet, so the caller has to add it to a widget's layout, which also
    // gives the trailing pill its parent.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleLabel = new ui::ElidedLabel(title, 2, owner);
    ui::styleLabel(titleLabel, ui::TextStyle::titleMedium, 800);
    titles->addWidget(titleLabel);
    auto* subtitleLabel = new ui::ElidedLabel(subtitle, 1, owner);
    ui::styleLabel(subtitleLabel, ui::TextStyle::bodySmall, 600, ui::palette::mutedInk);
    titles->addWidget(subtitleLabel);
    // The titles take all spare width, so the pill keeps to the right edge.
    row->addLayout(titles, 1);
    row->addWidget(trailing, 0, Qt::AlignTop);
    return row;
}

} // namespace

QString accommodationRoomTypeLabel(const AccommodationListing& listing) {
    QStringList kept;
    QSet<QString> seen;
    // The room type comes first, so its spelling and place win over those of the type. From
    // "Studio, En-suite" and "studio / Flat" come the pieces Studio, En-suite, studio and Flat;
    // the key of the third is already seen, and the result is "Studio · En-suite · Flat". The list
    // is kept beside the set because a set has no dependable order.
    for (const QString& piece : roomTextPieces(listing.roomType) + roomTextPieces(listing.type)) {
        const QString key = piece.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(piece);
    }
    return kept.join(QStringLiteral(" · "));
}

QString accommodationCardAddressLabel(const AccommodationListing& listing) {
    // Trimmed before the test, so a field of blanks falls through to the next choice. The result
    // is never empty, which lets the card show its address row without a check.
    const QString address = listing.address.trimmed();
    if (!address.isEmpty())
        return address;
    const QString walking = listing.walkingDistance.trimmed();
    return walking.isEmpty() ? QStringLiteral("Address available in details") : walking;
}

AccommodationSelectButton::AccommodationSelectButton(const AccommodationListing& listing,
                                                     const QString& studentEmail, QWidget* parent)
    : ui::Button(QString(), Variant::filled, {}, parent)
    , listing_(listing)
    , email_(normalizedStudent(studentEmail)) {
    // refresh reads everything anew, so the scope may call it at any time, even during a toggle,
    // when busy_ keeps the button disabled.
    VelmoraScope::of(this, [this] { refresh(); });
    connect(this, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(toggle(), QStringLiteral("AccommodationCard"),
                                            QStringLiteral("Accommodation selection failed"));
    });
    refresh();
}

// Sent wins over selected, so a listing that is both shows the lock and cannot be toggled. Without
// a student the store is not asked and both flags are false. busy_ changes only the enabled state:
// the text goes on showing what the store holds.
void AccommodationSelectButton::refresh() {
    const VelmoraStore& store = VelmoraScope::store();
    const bool known = !email_.isEmpty();
    const bool sent = known && store.isAccommodationRequestLocked(listing_.id, email_);
    const bool selected = known && store.isAccommodationSelected(listing_.id, email_);
    if (sent) {
        setText(QStringLiteral("Sent to staff"));
        setGlyph(ui::icons::lock);
    } else if (selected) {
        setText(QStringLiteral("Selected to proceed"));
        setGlyph(ui::icons::check_circle);
    } else {
        setText(QStringLiteral("Select this accommodation"));
        setGlyph(ui::icons::bookmark_border);
    }
    setEnabled(known && !sent && !busy_);
}

QCoro::Task<void> AccommodationSelectButton::toggle() {
    if (busy_ || email_.isEmpty())
        co_return;
    // The button can be deleted during the wait, so nothing after the co_await may touch a member
    // before self is checked.
    QPointer<AccommodationSelectButton> self = this;
    // Set before the first suspension, so a second call during the wait returns at once.
    busy_ = true;
    refresh();
    // Runs when the coroutine's scope is left, also by an exception. The flag has to be cleared
    // before refresh, which would otherwise leave the button disabled.
    const ui::OnExit done([self] {
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
    });
    VelmoraStore& store = VelmoraScope::store();
    // These copies live in the coroutine frame and stay valid when the button and its members are
    // gone.
    const AccommodationListing listing = listing_;
    const QString email = email_;
    // A failure is not shown here; it reaches the error capture.
    co_await store.toggleAccommodationSelectionAndSync(listing, email);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // Read back from the store rather than flipped from the earlier state, so the message tells
    // what holds now.
    const bool selected = store.isAccommodationSelected(listing.id, email);
    ui::showMessage(this, listing.title +
                              (selected ? QStringLiteral(" added to your selected accommodations.")
                                        : QStringLiteral(" removed from your selected accommodations.")));
}

AccommodationMetaRow::AccommodationMetaRow(ui::Icon icon, const QString& text, QWidget* parent)
    : ui::GradientFrame({ui::palette::neutralCard}, parent) {
    setRadius(16);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // Top alignment keeps the icon level with the first line when the text takes two.
    row->addWidget(ui::iconLabel(icon, 18, ui::palette::seed), 0, Qt::AlignTop);
    text_ = new ui::ElidedLabel(text, 2, this);
    ui::styleLabel(text_, ui::TextStyle::bodyMedium, 500);
    row->addWidget(text_, 1);
}

AccommodationCard::AccommodationCard(const AccommodationListing& listing, const QString& studentEmail,
                                     QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , listing_(listing)
    , email_(normalizedStudent(studentEmail)) {
    setObjectName(QStringLiteral("accommodationCard"));
    setRadius(24);
    setBorder(ui::palette::cardBorder);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card, so that keyPressEvent can open the page without a mouse; a click does
    // not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(listing.title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    column->setSpacing(10);

    image_ = new AccommodationResolvedImage(listing, 960, this);
    image_->setFixedHeight(118);
    column->addWidget(image_);

    column->addLayout(heading(this, listing.title, listing.city + QStringLiteral(" · ") + listing.type,
                              pill(listing.price, ui::palette::calm, ui::palette::seed, 2, 132)));

    auto* summary = new ui::ElidedLabel(listing.summary, 3, this);
    ui::styleLabel(summary, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(summary);

    auto* address = new ui::GradientFrame({ui::mixWithWhite(ui::palette::featured, 0.4)}, this);
    address->setRadius(16);
    auto* addressRow = new QHBoxLayout(address);
    addressRow->setContentsMargins(12, 10, 12, 10);
    addressRow->setSpacing(10);
    addressRow->addWidget(ui::iconLabel(ui::icons::location_on, 18, ui::palette::gold), 0, Qt::AlignTop);
    auto* addressText = new ui::ElidedLabel(accommodationCardAddressLabel(listing), 4, address);
    ui::styleLabel(addressText, ui::TextStyle::bodyMedium, 500);
    addressRow->addWidget(addressText, 1);
    column->addWidget(address);

    const QString rooms = accommodationRoomTypeLabel(listing);
    if (!rooms.isEmpty())
        column->addWidget(new AccommodationMetaRow(ui::icons::bed, rooms, this));
    if (!listing.availability.trimmed().isEmpty())
        column->addWidget(new AccommodationMetaRow(ui::icons::calendar_today, listing.availability, this));

    // Takes up the spare height when the card is taller than its content, so the buttons stay at
    // the bottom.
    column->addStretch(1);
    details_ = ui::outlinedButton(QStringLiteral("View details"), ui::icons::visibility);
    connect(details_, &QPushButton::clicked, this, [this] { openDetails(); });
    select_ = new AccommodationSelectButton(listing, email_);
    // The threshold is meant for the card, but the pair sees only the width inside the margins:
    // 430 - 2 * 18 = 394. Both buttons were made without a parent, and the pair takes them over.
    column->addWidget(new ButtonPair(details_, select_, sideBySideWidth - 2 * cardMargin, this));
}

// Click, keys and the details button all come through here. Nothing happens when no page stack is
// found for the card.
void AccommodationCard::openDetails() {
    openAccommodationDetailPage(this, listing_, email_);
}

void AccommodationCard::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the release comes back to the card.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        ui::GradientFrame::mousePressEvent(event);
}

void AccommodationCard::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still lie inside the card, so a press can be called off by dragging out
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openDetails();
        return;
    }
    ui::GradientFrame::mouseReleaseEvent(event);
}

void AccommodationCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        openDetails();
        return;
    }
    ui::GradientFrame::keyPressEvent(event);
}

// sent decides the pill and the Remove button once, at construction. Nothing here changes them
// later, so a new state needs a new card.
SelectedAccommodationChoiceCard::SelectedAccommodationChoiceCard(const AccommodationListing& listing,
                                                                 bool sent, std::function<void()> open,
                                                                 std::function<void()> remove,
                                                                 QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , listing_(listing)
    , sent_(sent) {
    setObjectName(QStringLiteral("selectedAccommodationCard"));
    setRadius(20);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    column->addLayout(
        heading(this, listing.title, listing.city + QStringLiteral(" · ") + listing.price,
                sent ? pill(QStringLiteral("Sent to staff"), ui::palette::featured, ui::palette::gold, 1)
                     : pill(QStringLiteral("Selected"), ui::palette::seed, ui::palette::white, 1)));

    if (!listing.roomType.trimmed().isEmpty()) {
        auto* rooms = new ui::ElidedLabel(listing.roomType, 2, this);
        ui::styleLabel(rooms, ui::TextStyle::bodyMedium, 500);
        column->addWidget(rooms);
    }

    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* view = ui::outlinedButton(QStringLiteral("View details"), ui::icons::visibility, this);
    // open may be empty, and then a click does nothing. remove is tested while the card is built
    // instead, so its handler can call it unchecked.
    connect(view, &QPushButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    buttons->addWidget(view);
    if (!sent && remove) {
        auto* removeButton = ui::textButton(QStringLiteral("Remove"), ui::icons::remove, this);
        connect(removeButton, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
        buttons->addWidget(removeButton);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

/*
 * Builds the signed-out start page and its widgets, and switches one widget tree between a wide
 * and a narrow arrangement. The constructor creates the widgets of both arrangements once; setWide
 * then changes only margins, spacing, text style, size policies, visibility and the layout that
 * holds the two cards. Resize and show events go through applyLayout, which calls setWide on its
 * first pass and after that only when the window crosses wideAbove. A tap on a card or its button
 * runs the callback the page gave it, which pushes a LoginPage for that role. The constructor
 * calls setWide last, because setWide uses the members without null checks.
 */
#include "RoleGatewayPage.h"

#include "records/UserRole.h"
#include "shell/AccentBar.h"
#include "shell/AppLaunchExperience.h"
#include "shell/LegalPages.h"
#include "shell/LoginPage.h"
#include "shell/RevealOnEntry.h"
#include "shell/StatusBanner.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Effects.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Goes through ui::Effects::scaled at each press; a result of zero or less starts no animation.
constexpr int rippleMilliseconds = 450;

// The dark teal introduction card with faint circles behind its content.
class HeroCard : public QFrame {
public:
    HeroCard() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    // Paints the whole face without calling QFrame, so no frame is drawn. The circles are placed
    // from the current width and height and so keep to their corners when the card is resized.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 30, 30);
        painter.fillPath(card, ui::linearGradient(rect(), {QColor(0x11, 0x5A, 0x5E), ui::palette::seed,
                                                           QColor(0x07, 0x33, 0x36)}));
        // The circles run past the card's edges, so the clip has to be set before them. The first
        // spans x from width - 200 to width + 100 and y from -120 to 180, and only its part inside
        // the rounded outline shows.
        painter.setClipPath(card);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(ui::palette::white, 0.06));
        painter.drawEllipse(QRectF(width() - 200, -120, 300, 300));
        painter.setBrush(ui::withOpacity(ui::palette::softGold, 0.10));
        painter.drawEllipse(QRectF(-70, height() - 110, 200, 200));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ui::withOpacity(ui::palette::white, 0.07), 1.2));
        painter.drawEllipse(QRectF(width() - 260, -60, 220, 220));
    }
};

// A row that lets its label grow up to maxWidth and leaves the rest of the width empty.
QHBoxLayout* cappedRow(QWidget* label, int maxWidth) {
    // The row has no parent yet; the layout the caller adds it to takes it over.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    label->setMaximumWidth(maxWidth);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the label has a stretch factor, so it takes the width first, up to its cap, and the
    // empty stretch gets what is left. With 1000 available and a cap of 700, the label gets 700
    // and the stretch 300.
    row->addWidget(label, 1);
    row->addStretch(0);
    return row;
}

// The label is a UTF-8 literal, turned into a QString where the tabs are made.
struct FeatureTabText {
    ui::Icon icon;
    const char* label;
};
// The order here is the order on screen, in the wide row as well as in the narrow strip.
const FeatureTabText featureTabTexts[] = {
    {ui::icons::school, "Universities and courses"},
    {ui::icons::description, "Secure documents"},
    {ui::icons::calendar_month, "Consultations"},
    {ui::icons::headset_mic, "Support workflow"},
};

// Looks up the stack at the moment of the tap, so the page can be built before it belongs to one.
// Without a stack the tap does nothing and no LoginPage is created.
void openSignIn(QWidget* context, records::UserRole role) {
    if (ui::PageStack* stack = ui::PageStack::of(context))
        stack->push(new LoginPage(role));
}

} // namespace

// --- FeatureTab ---

FeatureTab::FeatureTab(ui::Icon icon, const QString& label, bool expanded, QWidget* parent)
    : QWidget(parent)
    , expanded_(expanded) {
    // Information, not a control: no focus, no hover state, the plain pointer.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
    setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    // The strip puts no spacing between natural tabs, so each carries its gap in its right margin:
    // 24 here and 14 on the left of the next make 38 between their contents.
    row->setContentsMargins(14, 12, expanded ? 14 : 24, 12);
    row->setSpacing(8);
    auto* glyph = ui::iconLabel(icon, 20, ui::palette::softGold, this);
    label_ = ui::textLabel(label, ui::TextStyle::labelLarge, 600, ui::palette::white, this);
    // Natural tabs stay on one line for good, which makes their width hint the full text width.
    // Expanded tabs decide again in resizeEvent.
    label_->setWordWrap(false);
    if (expanded) {
        label_->setAlignment(Qt::AlignCenter);
        // Equal stretches on both sides keep icon and label together in the middle.
        row->addStretch(1);
        row->addWidget(glyph);
        row->addWidget(label_);
        row->addStretch(1);
        // Equal shares of the row, whatever the labels' lengths.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A wrapped label needs more lines in a narrower tab, so the height is marked as depending
        // on the width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        row->addWidget(glyph);
        row->addWidget(label_);
        // Spare width in the strip goes to its trailing stretch and not into the tabs.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

QString FeatureTab::label() const {
    return label_->text();
}

// The choice needs the real width, so it is made here and not in the constructor.
void FeatureTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!expanded_)
        return;
    // One line while it fits the share of the row, wrapped under the icon's side when it does not.
    const QMargins margins = layout()->contentsMargins();
    // The 20 is the icon's size. A tab 240 wide leaves 240 - 14 - 14 - 20 - 8 = 184 for the text,
    // so a label 190 wide wraps.
    const int room = width() - margins.left() - margins.right() - 20 - layout()->spacing();
    const bool wrap = label_->fontMetrics().horizontalAdvance(label_->text()) > room;
    // Set only on a change, because switching the wrap makes the label's layout work again.
    if (wrap != label_->wordWrap())
        label_->setWordWrap(wrap);
}

// --- WorkspaceColumn ---

WorkspaceColumn::WorkspaceColumn(const QString& tag, ui::Icon icon, const QString& title,
                                 const QString& description, const QStringList& bullets,
                                 std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , title_(title)
    , onTap_(std::move(onTap)) {
    // Cursor and hover belong to the whole card, since a tap anywhere on it counts.
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 22);
    column->setSpacing(0);
    column->addWidget(new AccentBar(0, 4));
    column->addSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* pill = new QLabel(tag);
    // The tag is shown literally and never read as rich text.
    pill->setTextFormat(Qt::PlainText);
    ui::styleLabel(pill, ui::TextStyle::labelLarge, 700, ui::palette::seed);
    // The border colour is written with its alpha, since plain name() drops it and would give a
    // solid line.
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                                       " padding: 5px 12px;")
                            .arg(ui::palette::seed.name(), ui::palette::calm.name(),
                                 ui::withOpacity(ui::palette::seed, 0.14).name(QColor::HexArgb)));
    header->addWidget(pill, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* tile = ui::iconLabel(icon, 26, ui::palette::seed);
    tile->setFixedSize(50, 50);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 16px;")
                            .arg(ui::palette::seed.name(), ui::palette::featured.name()));
    header->addWidget(tile, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(18);

    column->addWidget(ui::textLabel(title, ui::TextStyle::titleLarge, 800));
    column->addSpacing(8);
    column->addWidget(ui::textLabel(description, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    column->addSpacing(16);
    // The check mark is aligned to the top so that it stays by the first line when the bullet's
    // text wraps.
    for (const QString& bullet : bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(ui::iconLabel(ui::icons::check_circle, 18, ui::palette::seed), 0, Qt::AlignTop);
        row->addWidget(ui::textLabel(bullet, ui::TextStyle::bodyMedium, 500), 1);
        column->addLayout(row);
        column->addSpacing(10);
    }
    // Extra height of the taller neighbour goes above the button, so both buttons line up.
    column->addStretch(1);
    column->addSpacing(12);
    // The wording of the tag picks the button's text and icon. The match is case-sensitive:
    // "Student access" gives the student button, and a tag without "Student" gives the staff one,
    // so rewording a tag can change the button.
    const bool student = tag.contains(QStringLiteral("Student"));
    button_ = ui::filledButton(student ? QStringLiteral("Enter Student Workspace")
                                       : QStringLiteral("Enter Staff Workspace"),
                               student ? ui::icons::arrow_forward : ui::icons::admin_panel_settings);
    button_->setTrailingGlyph(student);
    button_->setMinimumHeight(46);
    // The button takes its own mouse events, so its clicks do not reach the card's press and
    // release handlers. This connection runs the same action for them, once per click.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    column->addWidget(button_);
}

// Layers go from back to front: the gradient, then either the press wash or the hover tint, then
// the border, which stays visible over both.
void WorkspaceColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the 1-wide border inside the widget. On a card 300 wide the path
    // runs from 0.5 to 299.5 and the stroke covers 0 to 300.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    card.addRoundedRect(box, 24, 24);
    painter.fillPath(card, ui::linearGradient(box, {ui::palette::white, QColor(0xFB, 0xF8, 0xF2)},
                                              ui::GradientDirection::vertical));
    // While the button is held, pressed_ keeps the wash up after the animation has ended; after a
    // release, the running animation keeps it up until it finishes.
    if (pressed_ || (ripple_ && ripple_->state() == QAbstractAnimation::Running)) {
        // With no animation object, as when effects are scaled to nothing from the start, the wash
        // covers the card at once.
        const double progress = ripple_ ? ripple_->currentValue().toDouble() : 1.0;
        // Distance from the press to the farthest corner, so that the full circle covers the card.
        // For a card of 300 by 400 pressed at (100, 50) it is hypot(200, 350), about 403.
        const double reach = std::hypot(std::max(rippleCentre_.x(), width() - rippleCentre_.x()),
                                        std::max(rippleCentre_.y(), height() - rippleCentre_.y()));
        // Saved and restored so that the clip does not cut into the border drawn below.
        painter.save();
        painter.setClipPath(card);
        painter.setPen(Qt::NoPen);
        // Constant while held; after release it fades as the circle grows, so at progress 0.75 the
        // opacity is 0.02.
        painter.setBrush(ui::withOpacity(ui::palette::seed, pressed_ ? 0.08 : 0.08 * (1 - progress)));
        painter.drawEllipse(rippleCentre_, reach * progress, reach * progress);
        painter.restore();
    } else if (hovered_) {
        painter.fillPath(card, ui::withOpacity(ui::palette::seed, 0.025));
    }
    painter.setPen(QPen(hovered_ ? ui::withOpacity(ui::palette::seed, 0.35) : ui::palette::cardBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);
}

// Starts a tap but does not run the action, which waits for the release. Other buttons go to
// QFrame and leave the press state alone.
void WorkspaceColumn::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    rippleCentre_ = event->position();
    const int duration = ui::Effects::scaled(rippleMilliseconds);
    if (duration > 0) {
        // Created at the first press, owned by the card and reused for later presses.
        if (!ripple_) {
            ripple_ = new QVariantAnimation(this);
            ripple_->setStartValue(0.0);
            ripple_->setEndValue(1.0);
            ripple_->setEasingCurve(QEasingCurve::OutCubic);
            connect(ripple_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        // Starting an animation that is already running has no effect, so a quick second press
        // must stop it first to begin again from the new centre.
        ripple_->stop();
        ripple_->setDuration(duration);
        ripple_->start();
    }
    // Needed when no animation runs, as nothing else would ask for the pressed look.
    update();
    event->accept();
}

// Finishes a tap only if this card saw the left press.
void WorkspaceColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the action runs, so the card is already back to its unpressed state when
    // another page covers it.
    pressed_ = false;
    update();
    event->accept();
    // Qt sends the release to the card that took the press, even when the pointer has left it.
    // Letting go outside therefore cancels the tap.
    if (rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

// Moving on to a label or the button inside the card sends no leave event to the card, so the
// hover look holds over its children.
void WorkspaceColumn::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    hovered_ = true;
    update();
}

// Leaves pressed_ as it is: the pointer may be dragged out and back, and the place of the release
// decides.
void WorkspaceColumn::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovered_ = false;
    update();
}

// --- WorkspaceDivider ---

WorkspaceDivider::WorkspaceDivider(bool vertical, QWidget* parent)
    : QWidget(parent)
    , vertical_(vertical) {
    // The fixed side leaves room for the circle, which is 36 across: 3 on each side of it in the
    // 42 width, and 1 above and below it in the 38-high strip.
    if (vertical) {
        setFixedWidth(42);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        // A 38-high strip with 24 of space above and below.
        setFixedHeight(38 + 2 * 24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void WorkspaceDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = ui::palette::softGold;
    // Leaves out the 24 of space at top and bottom. In the horizontal form the strip runs from y
    // 24 to 62, which puts the circle's centre at 43, half of the full 86.
    const QRectF strip = vertical_ ? QRectF(rect()) : QRectF(0, 24, width(), 38);
    const QPointF centre = strip.center();
    // A bar 2.8 thick around the centre; the corner radius of 1.4 below rounds its ends.
    const QRectF line = vertical_ ? QRectF(centre.x() - 1.4, strip.top(), 2.8, strip.height())
                                  : QRectF(strip.left(), centre.y() - 1.4, strip.width(), 2.8);
    QLinearGradient fill = ui::linearGradient(
        line, {ui::withOpacity(gold, 0), gold, ui::palette::seed, ui::withOpacity(gold, 0)},
        vertical_ ? ui::GradientDirection::vertical : ui::GradientDirection::horizontal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(line, 1.4, 1.4);
    // The white circle comes after the line and hides the part behind it.
    painter.setBrush(ui::palette::white);
    painter.setPen(QPen(gold, 1.4));
    // The radius is reduced by half the 1.4 pen, so the ring's outer edge is exactly 18 from the
    // centre.
    painter.drawEllipse(centre, 18 - 0.7, 18 - 0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::palette::seed);
    painter.drawEllipse(centre, 5, 5);
}

// --- RoleGatewayPage ---

RoleGatewayPage::RoleGatewayPage(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Margins and spacing start at the wide values; setWide sets both again at each switch.
    scroll_ = new ui::ScrollColumn(1440, QMargins(28, 28, 28, 36), 22);
    layout->addWidget(scroll_);

    // Without its backend the window runs offline; say so before anyone tries to sign in.
    if (const auto& failure = VelmoraScope::store().backendFailure()) {
        // An empty server name means that the data folder failed, otherwise the server did. Both
        // values go into one arg call, which fills them in a single pass, so a "%2" inside a
        // folder name is not taken for a placeholder.
        const QString text =
            failure->server.isEmpty()
                ? QStringLiteral("Velmora cannot open its data folder %1: %2 Sign-in and registration need "
                                 "it, so they are not available until Velmora is started again with a usable "
                                 "folder.")
                      .arg(failure->folder, failure->reason)
                : QStringLiteral("Velmora cannot reach its server %1: %2 Sign-in and registration need it, "
                                 "so they are not available until Velmora is started again with the server "
                                 "reachable.")
                      .arg(failure->server, failure->reason);
        // The failure is read once, while the page is built. Without one the pointer stays null
        // and the hero card comes first.
        backendFailureBanner_ = new StatusBanner(text, StatusBanner::warningTone, ui::icons::cloud_off);
        scroll_->add(backendFailureBanner_);
    }

    // Hero card.
    auto* hero = new HeroCard;
    hero_ = hero;
    auto* heroColumn = new QVBoxLayout(hero);
    // Kept for setWide, which gives the card its margins.
    heroLayout_ = heroColumn;
    heroColumn->setSpacing(0);
    auto* badge = new QLabel(QStringLiteral("Velmora app"));
    badge->setTextFormat(Qt::PlainText);
    ui::styleLabel(badge, ui::TextStyle::labelLarge, 700, ui::palette::white);
    badge->setStyleSheet(QStringLiteral("color: white; background: rgba(255, 255, 255, 36);"
                                        " border: 1px solid rgba(255, 255, 255, 46); border-radius: 14px;"
                                        " padding: 5px 12px;"));
    heroColumn->addWidget(badge, 0, Qt::AlignLeft);
    heroColumn->addSpacing(18);
    headline_ =
        ui::textLabel(QStringLiteral("A secure, polished workspace for student guidance, consultations, "
                                     "case handling, and document progress across Velmora."),
                      ui::TextStyle::displaySmall, 800, ui::palette::white);
    heroColumn->addLayout(cappedRow(headline_, 700));
    heroColumn->addSpacing(14);
    heroColumn->addLayout(
        cappedRow(ui::textLabel(QStringLiteral(
                                    "Choose the workspace that matches your role and continue into a calmer, "
                                    "clearer app experience built around live casework."),
                                ui::TextStyle::bodyLarge, 400, ui::withOpacity(ui::palette::white, 0.78)),
                  600));
    heroColumn->addSpacing(26);

    tabRow_ = new QWidget;
    auto* tabRowLayout = new QHBoxLayout(tabRow_);
    tabRowLayout->setContentsMargins(0, 0, 0, 0);
    tabRowLayout->setSpacing(10);
    auto* stripContent = new QWidget;
    auto* stripLayout = new QHBoxLayout(stripContent);
    stripLayout->setContentsMargins(0, 0, 0, 8);
    stripLayout->setSpacing(0);
    // Each text gets two tabs, because a tab's size policy and margins are fixed when it is built.
    // setWide shows one set and hides the other.
    for (const auto& tab : featureTabTexts) {
        auto* expanded = new FeatureTab(tab.icon, QString::fromUtf8(tab.label), true);
        tabRowLayout->addWidget(expanded, 1);
        rowTabs_.append(expanded);
        auto* natural = new FeatureTab(tab.icon, QString::fromUtf8(tab.label), false);
        stripLayout->addWidget(natural);
        stripTabs_.append(natural);
    }
    stripLayout->addStretch(1);
    tabStrip_ = new QScrollArea;
    tabStrip_->setWidget(stripContent);
    // Must follow setWidget, which turns the background fill on for the widget it takes. Without
    // this line an opaque block would cover the hero card's gradient.
    stripContent->setAutoFillBackground(false);
    // The content fills the viewport when there is room and scrolls once the tabs need more width.
    tabStrip_->setWidgetResizable(true);
    tabStrip_->setFrameShape(QFrame::NoFrame);
    tabStrip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabStrip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabStrip_->viewport()->setAutoFillBackground(false);
    // The tabs are information: the strip scrolls under the pointer or the wheel but takes no focus.
    tabStrip_->setFocusPolicy(Qt::NoFocus);
    tabStrip_->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    tabStrip_->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 80); border: none;"
        " border-radius: 3px; min-width: 40px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; height: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
    // Read after the tabs are in, since the hint comes from them. The added 6 is the scroll bar's
    // height, so the bar does not cut into the content.
    tabStrip_->setFixedHeight(stripContent->sizeHint().height() + 6);
    heroColumn->addWidget(tabRow_);
    heroColumn->addWidget(tabStrip_);
    // The offset is a share of the card's own height: a hero card 400 high starts 16 below its
    // place.
    scroll_->add(new RevealOnEntry(hero, QPointF(0, 0.04)));

    // Choice card.
    auto* choice = new ui::GradientFrame({ui::palette::white});
    choice->setRadius(28);
    choice->setBorder(ui::palette::cardBorder);
    choice_ = choice;
    auto* choiceColumn = new QVBoxLayout(choice);
    choiceColumn->setSpacing(0);
    choiceColumn->addWidget(
        ui::textLabel(QStringLiteral("Choose your workspace"), ui::TextStyle::headlineSmall, 800));
    choiceColumn->addSpacing(8);
    choiceColumn->addWidget(
        ui::textLabel(QStringLiteral("Continue into the part of Velmora that matches your role."),
                      ui::TextStyle::bodyLarge, 400, ui::palette::mutedInk));
    choiceColumn->addSpacing(22);
    // Gets no layout here; setWide creates the one that fits and replaces it at each switch.
    cards_ = new QWidget;
    student_ = new WorkspaceColumn(
        QStringLiteral("Student access"), ui::icons::school, QStringLiteral("Student Workspace"),
        QStringLiteral("Search universities, compare courses, upload documents, and keep your application "
                       "journey moving in one place."),
        {QStringLiteral("Search and shortlist universities"), QStringLiteral("Upload and manage documents"),
         QStringLiteral("Book and join consultations"), QStringLiteral("Track your application progress")},
        [this] { openSignIn(this, records::UserRole::student); });
    staff_ = new WorkspaceColumn(
        QStringLiteral("Staff access"), ui::icons::manage_accounts, QStringLiteral("Staff Workspace"),
        QStringLiteral("Manage student cases, consultations, follow-ups, and operational decisions from the "
                       "internal team workspace."),
        {QStringLiteral("Handle active student cases"), QStringLiteral("Manage consultations and bookings"),
         QStringLiteral("Review documents and applications"), QStringLiteral("Coordinate team follow-ups")},
        [this] { openSignIn(this, records::UserRole::staff); });
    // The two cards start outwards and slide towards each other: at 600 wide, the student card
    // starts 18 to the left and the staff card 18 to the right.
    studentReveal_ = new RevealOnEntry(student_, QPointF(-0.03, 0), cards_);
    staffReveal_ = new RevealOnEntry(staff_, QPointF(0.03, 0), cards_);
    // Both dividers live as long as the page, but only one at a time is in the cards' layout.
    verticalDivider_ = new WorkspaceDivider(true, cards_);
    horizontalDivider_ = new WorkspaceDivider(false, cards_);
    choiceColumn->addWidget(cards_);
    scroll_->add(new RevealOnEntry(choice, QPointF(0, 0.03)));

    // Footer block.
    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    // The cookie card as wide as the choice card above it.
    footerColumn->setContentsMargins(0, 6, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(new CookieNoticeCard(false));
    footerColumn->addSpacing(22);
    footerColumn->addWidget(
        ui::textLabel(QStringLiteral("Before you use Velmora"), ui::TextStyle::titleLarge, 800));
    footerColumn->addSpacing(8);
    footerColumn->addWidget(ui::textLabel(
        QStringLiteral(
            "We aim to keep the platform safer and clearer by linking students to official university "
            "pages for the latest course details."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    footerColumn->addSpacing(12);
    footerColumn->addWidget(new LegalFooterLinks(false), 0, Qt::AlignLeft);
    scroll_->add(footer);
    // Spare height on a tall window collects below the footer and does not spread between the
    // blocks.
    scroll_->column()->addStretch(1);

    // Laid out wide until the page knows its window; the real choice comes with its first resize or show.
    setWide(true);
}

WorkspaceDivider* RoleGatewayPage::divider() const {
    return wide_ ? verticalDivider_ : horizontalDivider_;
}

// Both lists follow featureTabTexts, so an index means the same tab in either layout.
QList<FeatureTab*> RoleGatewayPage::featureTabs() const {
    return wide_ ? rowTabs_ : stripTabs_;
}

void RoleGatewayPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

// The window may have another width by the time the page is shown, with no resize of the page
// itself, so the choice is checked again.
void RoleGatewayPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLayout();
}

void RoleGatewayPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLaunchBackground(painter, rect());
}

// The comparison is strict: a window 800 wide gets the narrow layout and one of 801 the wide
// layout.
void RoleGatewayPage::applyLayout() {
    // The window's width decides, not the page's: both are the same on screen, but the page may be laid
    // out before it is given its final size.
    const bool wide = window()->width() > wideAbove;
    // The constructor's setWide leaves laidOut_ false, so the first pass applies a layout even
    // when the answer is the same. Later passes return early and spare a rebuild of the cards'
    // layout at each resize step.
    if (laidOut_ && wide == wide_)
        return;
    laidOut_ = true;
    setWide(wide);
}

// Can be called any number of times: it sets each value outright and does not build on the
// previous state.
void RoleGatewayPage::setWide(bool wide) {
    wide_ = wide;
    if (auto* padding = scroll_->widget()->layout())
        padding->setContentsMargins(wide ? QMargins(28, 28, 28, 36) : QMargins(16, 16, 16, 28));
    scroll_->column()->setSpacing(wide ? 22 : 18);
    heroLayout_->setContentsMargins(wide ? QMargins(36, 34, 36, 34) : QMargins(22, 24, 22, 22));
    ui::styleLabel(headline_, wide ? ui::TextStyle::displaySmall : ui::TextStyle::headlineSmall, 800,
                   ui::palette::white);
    // The hidden set takes no room in the hero card's layout.
    tabRow_->setVisible(wide);
    tabStrip_->setVisible(!wide);
    if (auto* choiceLayout = choice_->layout())
        choiceLayout->setContentsMargins(wide ? QMargins(28, 28, 28, 28) : QMargins(18, 22, 18, 18));

    // The same two cards move between the layouts, so their state (and a played entrance) stays.
    delete cards_->layout();
    // The old layout has to be gone by now, since Qt refuses a second one on the same widget.
    // Deleting a layout leaves its widgets as children of cards_, and on the first call there is
    // none to delete.
    QBoxLayout* cards = nullptr;
    if (wide) {
        cards = new QHBoxLayout(cards_);
        cards->setSpacing(0);
        // Ignoring the width hints makes the equal stretch factors decide alone. With 1042
        // available, the divider takes 42 and each card gets 500, however long its texts are.
        const QSizePolicy equalShare(QSizePolicy::Ignored, QSizePolicy::Preferred);
        studentReveal_->setSizePolicy(equalShare);
        staffReveal_->setSizePolicy(equalShare);
        cards->addWidget(studentReveal_, 1);
        cards->addWidget(verticalDivider_);
        cards->addWidget(staffReveal_, 1);
    } else {
        cards = new QVBoxLayout(cards_);
        cards->setSpacing(0);
        // Stacked cards have no entrance of their own: the choice card's carries them.
        studentReveal_->skipEntrance();
        staffReveal_->skipEntrance();
        // The policy stays on the widget when its layout goes, so the wide one must be undone
        // here.
        const QSizePolicy natural(QSizePolicy::Preferred, QSizePolicy::Preferred);
        studentReveal_->setSizePolicy(natural);
        staffReveal_->setSizePolicy(natural);
        cards->addWidget(studentReveal_);
        cards->addWidget(horizontalDivider_);
        cards->addWidget(staffReveal_);
    }
    cards->setContentsMargins(0, 0, 0, 0);
    // The divider left out of the layout is still a child of cards_ and would keep its old place
    // over the cards if it stayed visible.
    verticalDivider_->setVisible(wide);
    horizontalDivider_->setVisible(!wide);
}

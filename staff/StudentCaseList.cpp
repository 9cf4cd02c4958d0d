/*
 * Keeps a list of student cards whose texts, boxes and buttons are painted from computed
 * rectangles instead of being child widgets. A card is sealed into one text, handed to the model
 * by setCards(), and laid out top to bottom by CardLayOut into a StudentCardLayout, which the
 * delegate then paints. Painting, hit testing and pressing share that layout, so a button is known
 * everywhere by its place in the layout's button list. Text and button measurements are remembered
 * across cards by StudentCardMeasures. Painting a card also reports its e-mail while one of its
 * documents is still loading.
 */
#include "staff/StudentCaseList.h"

#include "shell/DetailBullet.h"
#include "shell/InfoChip.h"
#include "student/DocumentIconSquare.h"
#include "student/DocumentRowLook.h"
#include "student/StudentSharedDocumentRow.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

using Layout = StudentCardLayout;
using Kind = StudentCardLayout::TextKind;

constexpr int padding = 18;
constexpr int lineGap = 4;
// Between the blocks of a card: the header, the lines, the chips, the actions, each section.
constexpr int blockGap = 14;
// Between a section's heading and its first entry, and between entries.
constexpr int headingGap = 8;
// Also the space between a case's deadline and its buttons.
constexpr int itemGap = 10;
constexpr int headerGap = 12;
// Also the space between the name and the buttons when these go under it.
constexpr int headerButtonGap = 8;
constexpr int actionGap = 10;
constexpr int chipGap = 8;
constexpr int boxPadding = 14;
constexpr int boxRadius = 14;
constexpr int entryIconPixels = 20;
constexpr int entryIconGap = 10;
// Narrower than this beside an entry's age, the texts take the whole width and the age goes under them.
constexpr int leastEntryTextWidth = 160;

// Both the measuring in StudentCardMeasures and the painting in paintParts() take their font from
// here. A font set in only one of the two places would make texts wrap differently from the
// rectangles reserved for them.
QFont fontOf(Kind kind) {
    switch (kind) {
    case Kind::name:
        return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
    case Kind::line:
        return ui::styledFont(ui::TextStyle::bodyMedium);
    case Kind::small:
        return ui::styledFont(ui::TextStyle::bodySmall, QFont::Medium);
    case Kind::heading:
        return ui::styledFont(ui::TextStyle::bodyLarge, QFont::Bold);
    case Kind::bullet:
        return ui::styledFont(DetailBullet::textStyle);
    case Kind::boxTitle:
        return ui::styledFont(ui::TextStyle::bodyMedium, QFont::Bold);
    case Kind::documentLabel:
        return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
    case Kind::documentDetail:
        return ui::styledFont(ui::TextStyle::bodySmall);
    case Kind::entryTitle:
        return ui::styledFont(ui::TextStyle::bodyMedium, QFont::DemiBold);
    case Kind::chip:
        return ui::styledFont(InfoChip::labelStyle, InfoChip::labelWeight);
    }
    // Reached only by a value without a case above; a new kind left out of the switch would be
    // measured and painted in the default font.
    return {};
}

QColor colorOf(Kind kind) {
    switch (kind) {
    case Kind::line:
    case Kind::small:
        return ui::palette::mutedInk;
    case Kind::documentDetail:
        return documentRow::detailInk;
    default:
        return ui::palette::ink;
    }
}

// The label decides the width of the control, and with it the room for the texts beside it. That
// is why seal() includes the state: going from "Loading..." to "Download" has to give the card a
// new layout.
QString controlLabel(StudentCardDocument::State state) {
    switch (state) {
    case StudentCardDocument::State::loading:
        return QStringLiteral("Loading...");
    case StudentCardDocument::State::unavailable:
        return QStringLiteral("Unavailable");
    case StudentCardDocument::State::ready:
        return QStringLiteral("Download");
    }
    return {};
}

} // namespace

// What laying cards out measures, by kind, width and text: a thousand cards repeat their headings, button
// labels and statuses, and a changed card is measured again mostly from here.
class StudentCardMeasures {
public:
    // The width belongs to the key because wrapping depends on it: the same text has one height at
    // 300 and perhaps another at 200.
    int height(const QString& text, Kind kind, int width) {
        return remembered(text, int(kind), width, [&] { return ui::wrappedTextHeight(text, fontOf(kind), width); });
    }
    // The -1 stands where a wrapping width would be. Callers of height() never pass a negative
    // width, so an unwrapped advance cannot be taken for a height of the same kind and text.
    int advance(const QString& text, Kind kind) {
        return remembered(text, int(kind), -1, [&] { return ui::textAdvance(fontOf(kind), text); });
    }
    // The icon's codepoint takes the place of the kind, and -2 keeps these entries apart from text
    // advances, whatever number the codepoint happens to equal.
    int buttonWidth(const QString& label, ui::Icon icon) {
        return remembered(label, int(icon.codepoint), -2, [&] { return ui::paintedButtonWidth(label, icon); });
    }

private:
    template <typename Measure> int remembered(const QString& text, int kind, int width, Measure&& measure) {
        // The text comes last, after two numbers that cannot contain the separator, so even a text
        // holding that character yields an unambiguous key. The heading kind at width 364, for
        // example, gives its number, 364 and the text, in that order.
        const QString key = QString::number(kind) + QChar(0x1F) + QString::number(width) + QChar(0x1F) + text;
        if (const auto found = measures_.constFind(key); found != measures_.constEnd())
            return *found;
        // A full memory is emptied whole rather than entry by entry. The test comes before the
        // insertion, so the count never passes the limit, and what is still needed is simply
        // measured again.
        if (measures_.size() >= ui::LayoutMemory<int>::mostLayouts)
            measures_.clear();
        return *measures_.insert(key, measure());
    }

    QHash<QString, int> measures_;
};

namespace {

// Lays a card out top to bottom, x from the card's left edge, y the running height.
class CardLayOut {
public:
    // Keeps references to the layout and the measures, so both must outlive it. The inner width is
    // the card's width less 18 on either side, 364 for a card of 400, and at least 1 so that a
    // very narrow list still gives a usable width.
    CardLayOut(Layout& parts, int width, StudentCardMeasures& measures)
        : parts_(parts)
        , measures_(measures)
        , left_(padding)
        , width_(std::max(1, width - 2 * padding)) {}

    // The top of whatever is placed next. Each block adds its own gap above itself and leaves y at
    // its bottom edge, without trailing space.
    int y = padding;

    // A wrapped text of a kind at x, width wide, from y; answers its height.
    int text(const QString& text, Kind kind, int x, int top, int width) {
        // Leaves y alone, because some callers place several texts side by side or centred; moving
        // down is up to them. The width is raised to 1 both for measuring and for the rectangle,
        // so the two agree.
        const int height = measures_.height(text, kind, std::max(1, width));
        parts_.texts.append({QRect(x, top, std::max(1, width), height), text, kind});
        return height;
    }
    // A text across the card at y, moving y past it.
    void line(const QString& line, Kind kind, int gapAbove = lineGap) {
        y += gapAbove;
        y += text(line, kind, left_, y, width_);
    }

    // Delete goes in before the update button, which fixes their order on screen and for the
    // keyboard. The update button therefore has index 1 on a card that may be deleted and index 0
    // on one that may not.
    void header(const StudentCard& card) {
        QList<Layout::Button> buttons;
        if (card.mayDelete)
            buttons.append({{}, QStringLiteral("Delete"), ui::icons::delete_, ui::ButtonLook::destructiveText,
                            StudentCardAction::deleteStudent});
        buttons.append({{}, card.updateLabel, ui::icons::edit, ui::ButtonLook::outlined,
                        StudentCardAction::updateCase});
        QList<QSize> sizes;
        int groupWidth = 0;
        for (const Layout::Button& button : buttons) {
            sizes.append(QSize(measures_.buttonWidth(button.label, button.icon), ui::paintedButtonHeight));
            // The gap is counted only between buttons: widths of 90 and 130 make a group of 90 + 8
            // + 130 = 228.
            groupWidth += sizes.last().width() + (groupWidth > 0 ? headerButtonGap : 0);
        }
        const int nameAdvance = measures_.advance(card.name, Kind::name);
        QList<QRect> placed;
        // Name and buttons share a row only if the name fits unwrapped. With 364 of inner width
        // and a group of 228, a name 120 wide needs 120 + 12 + 228 = 360 and fits; one of 130
        // needs 370, so it gets the whole width and the buttons flow below it. In the shared row
        // both are centred on the taller of the two.
        if (nameAdvance + headerGap + groupWidth <= width_) {
            const int nameWidth = width_ - headerGap - groupWidth;
            const int nameHeight = measures_.height(card.name, Kind::name, nameWidth);
            const int rowHeight = std::max(nameHeight, ui::paintedButtonHeight);
            text(card.name, Kind::name, left_, y + (rowHeight - nameHeight) / 2, nameWidth);
            ui::flowPieces(sizes, QPoint(left_ + width_ - groupWidth, y + (rowHeight - ui::paintedButtonHeight) / 2),
                           groupWidth, headerButtonGap, placed);
            y += rowHeight;
        } else {
            y += text(card.name, Kind::name, left_, y, width_) + headerButtonGap;
            y += ui::flowPieces(sizes, QPoint(left_, y), width_, headerButtonGap, placed);
        }
        addButtons(buttons, placed);
    }

    void chips(const QStringList& chips) {
        y += blockGap;
        const int inset = InfoChip::leftPadding + InfoChip::rightPadding;
        QList<QSize> sizes;
        for (const QString& chip : chips) {
            // A label longer than the card is limited to the inner width less the pill's side
            // paddings and wraps there, which makes the pill taller instead of letting it run out
            // of the card. The height is measured at this same limited width.
            const int labelWidth = std::min(measures_.advance(chip, Kind::chip), std::max(1, width_ - inset));
            sizes.append(QSize(labelWidth + inset, measures_.height(chip, Kind::chip, labelWidth) +
                                                       InfoChip::topPadding + InfoChip::bottomPadding));
        }
        QList<QRect> placed;
        y += ui::flowPieces(sizes, QPoint(left_, y), width_, chipGap, placed);
        for (int i = 0; i < placed.size(); ++i) {
            parts_.chips.append(placed[i]);
            // Takes off exactly the paddings added to the size above, so the label gets back the
            // width and height it was measured with.
            const QRect label = placed[i].adjusted(InfoChip::leftPadding, InfoChip::topPadding,
                                                   -InfoChip::rightPadding, -InfoChip::bottomPadding);
            parts_.texts.append({label, chips[i], Kind::chip});
        }
    }

    void actions() {
        const struct {
            const char* label;
            ui::Icon icon;
            ui::ButtonLook look;
            StudentCardAction action;
        } entries[] = {
            {"Open Chat", ui::icons::chat, ui::ButtonLook::outlined, StudentCardAction::openChat},
            {"Upload to Student", ui::icons::upload, ui::ButtonLook::filled, StudentCardAction::uploadToStudent},
            {"Recommend Courses", ui::icons::auto_awesome, ui::ButtonLook::filled,
             StudentCardAction::recommendCourses},
            {"Manage Applications", ui::icons::assignment, ui::ButtonLook::outlined,
             StudentCardAction::manageApplications},
            {"Add Staff Note", ui::icons::note_add, ui::ButtonLook::outlined, StudentCardAction::addStaffNote},
            {"Log Contact", ui::icons::phone, ui::ButtonLook::outlined, StudentCardAction::logContact},
            {"Assign Task", ui::icons::task, ui::ButtonLook::outlined, StudentCardAction::assignTask},
            {"Data Tools", ui::icons::search, ui::ButtonLook::outlined, StudentCardAction::dataTools},
        };
        QList<Layout::Button> buttons;
        QList<QSize> sizes;
        // Table order is the order on screen and for the keyboard. These buttons concern the whole
        // student, so their item stays at the default 0.
        for (const auto& entry : entries) {
            buttons.append({{}, QString::fromLatin1(entry.label), entry.icon, entry.look, entry.action});
            sizes.append(QSize(measures_.buttonWidth(buttons.last().label, entry.icon), ui::paintedButtonHeight));
        }
        y += blockGap;
        QList<QRect> placed;
        y += ui::flowPieces(sizes, QPoint(left_, y), width_, actionGap, placed);
        addButtons(buttons, placed);
    }

    // Adds the block gap above and the heading gap below, leaving y where the first entry starts.
    // Sections call it only once they know they have an entry, so no heading stands alone.
    void heading(const QString& heading) {
        line(heading, Kind::heading, blockGap);
        y += headingGap;
    }

    void bullets(const QString& heading, const QStringList& labels) {
        if (labels.isEmpty())
            return;
        // The parameter hides the method of the same name, hence the explicit this.
        this->heading(heading);
        const int textLeft = left_ + DetailBullet::iconPixels + DetailBullet::gap;
        for (const QString& label : labels) {
            parts_.glyphs.append({QRect(left_, y, DetailBullet::iconPixels, DetailBullet::iconPixels),
                                  DetailBullet::icon(), DetailBullet::iconPixels});
            const int height = text(label, Kind::bullet, textLeft, y, width_ - (textLeft - left_));
            // A one-line label can be lower than its icon, so the taller of the two decides where
            // the next bullet starts.
            y += std::max(height, DetailBullet::iconPixels) + DetailBullet::spacingBelow;
        }
        // Takes back the spacing after the last bullet, so that the next block's own gap is not
        // widened by it. The early return for an empty list guarantees there was one to take back.
        y -= DetailBullet::spacingBelow;
    }

    void cases(const QList<StudentCardCase>& cases) {
        if (cases.isEmpty())
            return;
        heading(QStringLiteral("Application cases"));
        const int inner = std::max(1, width_ - 2 * boxPadding);
        const int x = left_ + boxPadding;
        for (int i = 0; i < cases.size(); ++i) {
            const StudentCardCase& box = cases[i];
            const int top = y;
            y += boxPadding;
            y += text(box.title, Kind::boxTitle, x, y, inner) + lineGap;
            y += text(box.status, Kind::small, x, y, inner) + lineGap;
            y += text(box.deadline, Kind::small, x, y, inner) + itemGap;
            // The item is the case's place in card.cases; with the student's e-mail it is what
            // actionRequested() carries to tell which case is meant.
            const QList<Layout::Button> buttons = {
                {{}, QStringLiteral("Edit case"), ui::icons::edit, ui::ButtonLook::outlined,
                 StudentCardAction::editCase, int(i)},
                {{}, QStringLiteral("Delete case"), ui::icons::delete_, ui::ButtonLook::text,
                 StudentCardAction::deleteCase, int(i)},
            };
            QList<QSize> sizes;
            for (const Layout::Button& button : buttons)
                sizes.append(QSize(measures_.buttonWidth(button.label, button.icon), ui::paintedButtonHeight));
            QList<QRect> placed;
            y += ui::flowPieces(sizes, QPoint(x, y), inner, actionGap, placed) + boxPadding;
            addButtons(buttons, placed);
            // The box can only be recorded once its content has been placed and y is at its
            // bottom. With a title 20 high, two lines of 16 and one button row of 40, it is 14 +
            // 20 + 4 + 16 + 4 + 16 + 10 + 40 + 14 = 138 high. Being appended after its texts does
            // no harm, since boxes have their own list and are painted first.
            parts_.caseBoxes.append(QRect(left_, top, width_, y - top));
            y += itemGap;
        }
        y -= itemGap;
    }

    // Serves both document sections; the action tells an uploaded document from one sent by staff,
    // as the item alone is only a place within its section.
    void documents(const QString& heading, const QList<StudentCardDocument>& documents,
                   StudentCardAction action) {
        if (documents.isEmpty())
            return;
        this->heading(heading);
        using namespace documentRow;
        // Compared with the card's inner width, not the list's. A narrow card puts the download
        // control under the texts, a wider one at the right end of the row.
        const bool narrow = width_ < StudentSharedDocumentRow::narrowWidth;
        // The cell is larger than the square by the part of the badge that sticks out, so the
        // texts start clear of the badge.
        const int squareCell = squareSide + DocumentIconSquare::badgeOverhang;
        const int textLeft = left_ + padding_ + squareCell + gap;
        for (int i = 0; i < documents.size(); ++i) {
            const StudentCardDocument& document = documents[i];
            const Layout::Button control{{}, controlLabel(document.state), ui::icons::download,
                                         ui::ButtonLook::outlined, action, int(i)};
            const int rowRight = left_ + width_ - padding_;
            const int controlWidth = measures_.buttonWidth(control.label, control.icon);
            // Beside the texts the control takes its width and a gap from them; in a narrow row
            // they reach the right padding. Heights are measured at this width before anything is
            // placed, because centring needs them first.
            const int textWidth = std::max(1, rowRight - textLeft - (narrow ? 0 : controlWidth + gap));
            const int labelHeight = measures_.height(document.label, Kind::documentLabel, textWidth);
            const int detailHeight =
                measures_.height(document.detail, Kind::documentDetail, textWidth);
            const int textsHeight = labelHeight + textGap + detailHeight;
            const int top = y;
            // The tallest of the icon cell, the two texts and, unless narrow, the control sets the
            // height; each is then centred in it. If the line is 60 high and the texts take 44,
            // they start 8 below its top.
            const int lineHeight = std::max({squareCell, textsHeight, narrow ? 0 : ui::paintedButtonHeight});
            const int lineTop = top + padding_;
            parts_.squares.append({QRect(left_ + padding_, lineTop + (lineHeight - squareCell) / 2, squareSide,
                                         squareSide),
                                   document.label});
            const int textTop = lineTop + (lineHeight - textsHeight) / 2;
            text(document.label, Kind::documentLabel, textLeft, textTop, textWidth);
            text(document.detail, Kind::documentDetail, textLeft, textTop + labelHeight + textGap, textWidth);
            QRect controlRect;
            int bottom = lineTop + lineHeight;
            if (narrow) {
                // Starts under the texts rather than under the icon, and is cut to their width so
                // that a long label cannot push the button out of the box.
                controlRect = QRect(textLeft, bottom + controlGapBelow, std::min(controlWidth, textWidth),
                                    ui::paintedButtonHeight);
                // QRect::bottom() is the last row of pixels inside the rectangle, so the edge
                // below it is one further.
                bottom = controlRect.bottom() + 1;
            } else {
                controlRect = QRect(rowRight - controlWidth, lineTop + (lineHeight - ui::paintedButtonHeight) / 2,
                                    controlWidth, ui::paintedButtonHeight);
            }
            addButtons({control}, {controlRect});
            y = bottom + padding_;
            parts_.documentBoxes.append(QRect(left_, top, width_, y - top));
            y += StudentSharedDocumentRow::spacingBelow;
        }
        y -= StudentSharedDocumentRow::spacingBelow;
    }

    void entries(const QString& heading, const QList<StudentCardEntry>& entries, ui::Icon icon) {
        if (entries.isEmpty())
            return;
        this->heading(heading);
        const int textLeft = left_ + entryIconPixels + entryIconGap;
        const int room = width_ - (textLeft - left_);
        for (const StudentCardEntry& entry : entries) {
            parts_.glyphs.append({QRect(left_, y, entryIconPixels, entryIconPixels), icon, entryIconPixels});
            const int ageWidth = measures_.advance(entry.age, Kind::small);
            // The age stands beside the texts only while they keep 160. At an inner width of 364
            // the room is 334, and an age 80 wide leaves 334 - 80 - 10 = 244, so it goes at the
            // right; at an inner width of 244 the room is 214, which leaves 124, so the age goes
            // under the texts and they get all 214.
            const bool beside = room - ageWidth - entryIconGap >= leastEntryTextWidth;
            const int textWidth = beside ? room - ageWidth - entryIconGap : room;
            int bottom = y + text(entry.title, Kind::entryTitle, textLeft, y, textWidth);
            bottom += 2 + text(entry.text, Kind::line, textLeft, bottom + 2, textWidth);
            // The age begins level with the title, and the entry ends at whichever column reaches
            // lower.
            if (beside)
                bottom = std::max(bottom, y + text(entry.age, Kind::small, left_ + width_ - ageWidth, y, ageWidth));
            else
                bottom += lineGap + text(entry.age, Kind::small, textLeft, bottom + lineGap, textWidth);
            // Keeps the next entry below the icon even when the texts are lower than it.
            y = std::max(bottom, y + entryIconPixels) + itemGap;
        }
        y -= itemGap;
    }

private:
    // A bare padding in this namespace means the card's 18, even inside documents() with its using
    // directive, so the document row's padding goes by another name.
    static constexpr int padding_ = documentRow::padding;

    // Needs one rectangle for each button, in the same order, as placed[i] is read without a
    // check. The order of appending across the whole card becomes the button index used by
    // painting, hit testing and the keyboard.
    void addButtons(const QList<Layout::Button>& buttons, const QList<QRect>& placed) {
        for (int i = 0; i < buttons.size(); ++i) {
            Layout::Button button = buttons[i];
            button.rect = placed[i];
            parts_.buttons.append(std::move(button));
        }
    }

    Layout& parts_;
    StudentCardMeasures& measures_;
    int left_;
    int width_;
};

} // namespace

// A field that affects the layout, the painting or what a button refers to has to be joined in
// here; otherwise a change to it leaves the card equal to the old one and the list keeps showing
// that. Case ids and file names are included for this reason though they are not painted.
void StudentCard::seal() {
    const QChar unit(0x1F);
    QStringList texts{email,  name,     profileLine,
                      counts, lastLine, mayDelete ? QStringLiteral("d") : QString(),
                      updateLabel};
    texts.append(QString::number(chips.size()));
    texts += chips;
    // The count before each list keeps neighbouring lists apart: one saved choice A and no request
    // gives 1, A, 0, while the same A as a request gives 0, 1, A. Without counts both would read
    // alike.
    for (const QStringList* labels : {&saved, &requested}) {
        texts.append(QString::number(labels->size()));
        texts += *labels;
    }
    texts.append(QString::number(cases.size()));
    for (const StudentCardCase& box : cases)
        texts << box.id << box.title << box.status << box.deadline;
    for (const QList<StudentCardDocument>* documents : {&uploads, &shared}) {
        texts.append(QString::number(documents->size()));
        for (const StudentCardDocument& document : *documents)
            texts << document.label << document.detail << document.fileName
                  << QString::number(int(document.state));
    }
    for (const QList<StudentCardEntry>* entries : {&notes, &contacts}) {
        texts.append(QString::number(entries->size()));
        for (const StudentCardEntry& entry : *entries)
            texts << entry.title << entry.text << entry.age;
    }
    shown_ = texts.join(unit);
    // The seed is fixed, so equal texts give equal keys. The hash is written in base 36 to keep
    // the key short, followed by a dot and the length of the text.
    layoutKey_ = QString::number(quint64(qHash(shown_, 0x5EED)), 36) + u'.' + QString::number(shown_.size());
}

StudentCardDelegate::StudentCardDelegate(const ui::FittedListView* view)
    : ui::CardDelegate<StudentCard, StudentCardLayout>(view, cardSpacing, ui::palette::white)
    , measures_(std::make_unique<StudentCardMeasures>()) {}

// Defined here because destroying the unique_ptr needs the complete StudentCardMeasures, which the
// header only declares.
StudentCardDelegate::~StudentCardDelegate() = default;

// Relies on seal() having been called: cards that were never sealed would all answer the same
// empty key.
QStringList StudentCardDelegate::layoutTexts(const StudentCard& card) const {
    return {card.layoutKey()};
}

// The calls run in the order the blocks appear, since each starts where the last one left y.
// Moving a call moves the block on screen and also its buttons in the keyboard order.
StudentCardDelegate::Layout StudentCardDelegate::layOut(const StudentCard& card, int width) const {
    Layout parts;
    CardLayOut place(parts, width, *measures_);
    place.header(card);
    place.line(card.email, Kind::line);
    place.line(card.profileLine, Kind::line);
    place.chips(card.chips);
    place.line(card.counts, Kind::small, blockGap);
    place.actions();
    place.bullets(QStringLiteral("Saved choices"), card.saved);
    place.bullets(QStringLiteral("Requested for application"), card.requested);
    place.cases(card.cases);
    place.documents(QStringLiteral("Uploaded documents"), card.uploads, StudentCardAction::uploadedDocument);
    place.documents(QStringLiteral("Documents sent by staff"), card.shared, StudentCardAction::sharedDocument);
    place.entries(QStringLiteral("Internal staff notes"), card.notes, ui::icons::sticky_note_2);
    place.entries(QStringLiteral("Recent communication"), card.contacts, ui::icons::forum);
    place.line(card.lastLine, Kind::small, blockGap);
    // Adds the bottom padding inside the card and the space that separates it from the next one,
    // so the row's height covers both.
    parts.height = place.y + padding + cardSpacing;
    return parts;
}

// Goes from back to front: boxes, pills and icon squares, then glyphs, texts and buttons, so that
// nothing covers what is written on it.
void StudentCardDelegate::paintParts(QPainter* painter, const StudentCard&, const Layout& parts,
                                     int index) const {
    painter->setBrush(ui::palette::neutralCard);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    // A pen 1 wide is centred on its path, so the path is drawn in by half a pixel. A box from 18
    // to 382 gets a path from 18.5 to 381.5, and the stroke fills exactly the outermost pixels
    // instead of smearing over two.
    for (const QRect& box : parts.caseBoxes)
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);
    painter->setBrush(ui::palette::white);
    painter->setPen(QPen(documentRow::border, 1));
    for (const QRect& box : parts.documentBoxes)
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), documentRow::radius,
                                 documentRow::radius);
    for (const QRect& chip : parts.chips)
        InfoChip::paintPill(*painter, QRectF(chip), ui::palette::calm);
    for (const Layout::Square& square : parts.squares)
        DocumentIconSquare::paint(*painter, QRectF(square.rect), square.documentName, documentRow::squareIconPixels);
    painter->setPen(ui::palette::seed);
    for (const Layout::Glyph& glyph : parts.glyphs) {
        painter->setFont(ui::iconFont(glyph.pixels));
        painter->drawText(glyph.rect, Qt::AlignCenter, glyph.icon.text());
    }
    for (const Layout::Text& text : parts.texts)
        ui::drawWrappedText(painter, text.text, fontOf(text.kind), colorOf(text.kind), text.rect);
    // The same index i identifies the button to the view, which is how the hover and focus looks
    // land on the right one.
    for (int i = 0; i < parts.buttons.size(); ++i) {
        const Layout::Button& button = parts.buttons[i];
        ui::drawButton(painter, button.rect, button.label, button.icon, button.look, view()->isHovered(index, i),
                       view()->showsRing(index, i));
    }
}

StudentCaseList::StudentCaseList(QWidget* parent)
    : ui::FittedListView(parent) {
    setAccessibleName(QStringLiteral("Student records"));
    // The e-mail is the key of a row: actionRect() finds a card by it and pressButton() sends it
    // along, so it has to be unique among the cards.
    model_ = new StudentCardModel([](const StudentCard& card) { return card.email; },
                                  [](const StudentCard& card) { return card.name; }, this);
    delegate_ = new StudentCardDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

// Each card must be sealed beforehand, because the comparison with the shown cards reads the
// sealed text and not the separate fields.
void StudentCaseList::setCards(QList<StudentCard> cards) {
    model_->setRows(std::move(cards));
}

// Action and item together pick the button, so editCase with item 1 is the second case's. A card
// without that button, such as deleteStudent where mayDelete is false, gives an empty rectangle
// just as an unknown e-mail does.
QRect StudentCaseList::actionRect(const QString& email, StudentCardAction action, int item) const {
    const int row = model_->rowOf(email);
    if (row < 0)
        return {};
    const QList<Layout::Button>& buttons = delegate_->layout(model_->row(row)).buttons;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].action == action && buttons[i].item == item)
            return buttonRectInView(row, i);
    return {};
}

// The header and the actions make ten buttons, or nine without Delete; each case adds two and each
// document one. A deletable card with two cases and three documents has 10 + 4 + 3 = 17.
int StudentCaseList::buttonCount(int row) const {
    return int(delegate_->layout(model_->row(row)).buttons.size());
}

// Relative to the row's top left corner, unlike actionRect(). An index past the end gives an empty
// rectangle, as value() then answers a default button.
QRect StudentCaseList::buttonRect(int row, int button) const {
    return delegate_->layout(model_->row(row)).buttons.value(button).rect;
}

void StudentCaseList::pressButton(int row, int button) {
    // Copied rather than referenced, since a slot connected to the signal may set new cards while
    // the signal is still being delivered.
    const StudentCardLayout::Button pressed = delegate_->layout(model_->row(row)).buttons.value(button);
    Q_EMIT actionRequested(model_->keyOf(row), pressed.action, pressed.item);
}

void StudentCaseList::paintEvent(QPaintEvent* event) {
    ui::FittedListView::paintEvent(event);
    // A document asks for its address when its card first shows, not before: a thousand cards off screen
    // ask nothing.
    const QRect area = event->rect();
    QStringList emails;
    // Walks down from the row at the top of the repainted area and stops at the first row that
    // starts below it, so the cost follows what is visible and not the length of the list. An
    // invalid index, as in an empty list, ends the walk as well.
    for (QModelIndex index = indexAt(area.topLeft()); index.isValid(); index = model_->index(index.row() + 1)) {
        if (visualRect(index).top() > area.bottom())
            break;
        const StudentCard& card = model_->row(index.row());
        const auto loading = [](const StudentCardDocument& document) {
            return document.state == StudentCardDocument::State::loading;
        };
        // One loading document in either section is enough, and the card's e-mail is added once
        // however many there are.
        if (std::any_of(card.uploads.begin(), card.uploads.end(), loading) ||
            std::any_of(card.shared.begin(), card.shared.end(), loading))
            emails.append(card.email);
    }
    // Sent again at each repaint for as long as a painted card has a loading document, so a
    // receiver must expect e-mails it has already been given.
    if (!emails.isEmpty())
        Q_EMIT loadingDocumentsShown(emails);
}

#pragma once

#include "ui/Icon.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>

class QPainter;

// What the delegates of painted lists share besides their text: the memory of their rows' layouts, a
// flow of pieces that wrap as wholes, the card a row stands on and the frame of a painted button.
namespace ui {

// A row's layout (its height, or where its parts lie) remembered by the width and the texts it was
// worked out from: a refresh of a long list lays out only the rows that are new or changed, and a new
// width lays them out again. Texts that change by themselves (an age, "5m ago") would otherwise make it
// grow as long as the window is open: past a bound it starts again.
template <typename Layout> class LayoutMemory {
public:
    static constexpr qsizetype mostLayouts = 8192;

    // The layout of a row of these texts at this width, made by layOut() the first time. The reference
    // holds until the next layout is made.
    template <typename LayOut> const Layout& of(int width, const QStringList& texts, LayOut&& layOut) const {
        const QString key = QString::number(width) + QChar(0x1F) + texts.join(QChar(0x1F));
        if (const auto found = layouts_.constFind(key); found != layouts_.constEnd())
            return *found;
        if (layouts_.size() >= mostLayouts)
            layouts_.clear();
        return *layouts_.insert(key, std::forward<LayOut>(layOut)());
    }

private:
    mutable QHash<QString, Layout> layouts_;
};

// Places pieces of these sizes left to right from origin, each at most width wide, wrapping onto a new
// line at width with spacing between pieces and lines; answers the height used.
int flowPieces(const QList<QSize>& sizes, QPoint origin, int width, int spacing, QList<QRect>& placed);

// A row's card: rounded, on its fill, with the card border.
void drawCard(QPainter* painter, const QRect& card, const QColor& fill);

// How a painted button looks: outlined on the card, filled with the seed colour, bare text, or bare red
// text for an action that deletes.
enum class ButtonLook { outlined, filled, text, destructiveText };

// A painted button's background and outline, lighter under the pointer, with the focus ring around it.
// A radius below zero rounds the ends fully.
void drawButtonFrame(QPainter* painter, const QRect& rect, ButtonLook look, bool hovered, bool ring,
                     qreal radius = -1);

// A painted button with an icon (none for a null icon) and a one-line label, measured and drawn as
// ui::Button draws its own: the label never wraps, the button is as wide as both.
inline constexpr int paintedButtonHeight = 36;
int paintedButtonWidth(const QString& label, const Icon& icon);
void drawButton(QPainter* painter, const QRect& rect, const QString& label, const Icon& icon, ButtonLook look,
                bool hovered, bool ring);

} // namespace ui

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

// Cards in equal cells, left to right in rows, with 12 px gaps both ways. The rule gives the number of
// columns and the cell height for the width the grid is given (a height of 0 makes square cells).
// Either the cards are added one by one, or the grid is told how many cells it shows and a binder makes
// or updates the card of a cell: then a card is built only when its cell comes near the view of the
// scrolling list around the grid, the cards already built are kept and updated in place, and cards of
// cells that went away wait hidden for the next cells.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    struct Cells {
        int columns = 1;
        int height = 0;
    };
    using Rule = std::function<Cells(int width)>;
    // Shows the cell's item in card, a card this grid built before (updating only what differs), or makes
    // a new card, a child of the grid, when card is null. Answers the card.
    using Binder = std::function<QWidget*(int index, QWidget* card)>;
    static constexpr int gap = 12;

    explicit CardGrid(Rule rule, QWidget* parent = nullptr);

    void addCard(QWidget* card);

    void setBinder(Binder binder);
    // Shows count cells, the cards already built for them bound again when rebind holds (the items
    // changed); the others are built as they come into view.
    void setCellCount(int count, bool rebind);
    // The cards of every cell, built now where they were not yet.
    const QList<QWidget*>& cards() const;
    // The cards built so far, null where a cell has none yet.
    const QList<QWidget*>& builtCards() const { return cards_; }
    int count() const { return int(cards_.size()); }
    Cells cellsFor(int width) const { return rule_(width); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QRect cellRect(int index, const Cells& cells, int cellWidth) const;
    // Builds the cards of the cells in or just below the view.
    void buildInView();
    void build(int index) const;
    void follow();

    Rule rule_;
    Binder binder_;
    // Mutable: asking for every card builds the missing ones.
    mutable QList<QWidget*> cards_;
    mutable QList<QWidget*> spare_;
    QPointer<QScrollArea> scroller_;
};

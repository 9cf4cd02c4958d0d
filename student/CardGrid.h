#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// Cards in equal cells, left to right in rows, with 12 px gaps both ways. The rule gives the number of
// columns and the cell height for the width the grid is given (a height of 0 makes square cells). Cards
// are added at the end without touching those already placed, so a longer window keeps its cards.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    struct Cells {
        int columns = 1;
        int height = 0;
    };
    using Rule = std::function<Cells(int width)>;
    static constexpr int gap = 12;

    explicit CardGrid(Rule rule, QWidget* parent = nullptr);

    void addCard(QWidget* card);
    // Removes and deletes every card.
    void clear();
    const QList<QWidget*>& cards() const { return cards_; }
    int count() const { return int(cards_.size()); }
    Cells cellsFor(int width) const { return rule_(width); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Rule rule_;
    QList<QWidget*> cards_;
};

#pragma once

#include <QList>
#include <QScrollArea>

class QHBoxLayout;

namespace ui {

// A row of cards of one fixed width that scrolls sideways when they do not all fit; as high as its
// tallest card at that width. The vertical wheel is left to the page around it.
class CardStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit CardStrip(int cardWidth, int spacing = 12, QWidget* parent = nullptr);

    // Replaces the cards; the strip owns them.
    void setCards(const QList<QWidget*>& cards);
    const QList<QWidget*>& cards() const { return cards_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int cardHeight() const;

    int cardWidth_;
    int spacing_;
    QWidget* row_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    QList<QWidget*> cards_;
};

} // namespace ui

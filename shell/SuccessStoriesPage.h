#pragma once

#include <QWidget>

namespace records {
struct TestimonialEntry;
}
namespace ui {
class FlowLayout;
class ScrollColumn;
} // namespace ui
class QVBoxLayout;

// The page of published success stories, featured ones first; it redraws when the store notifies.
class SuccessStoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit SuccessStoriesPage(QWidget* parent = nullptr);

    // The story cards shown now, in order.
    QList<QWidget*> storyCards() const { return cards_; }

private:
    void refresh();
    QWidget* storyCard(const records::TestimonialEntry& entry);

    ui::ScrollColumn* column_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QWidget*> cards_;
};

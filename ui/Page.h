#pragma once

#include <QScrollArea>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ui {

// A vertically scrolling column, centred, at most maxWidth wide; pages add their blocks to it.
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollColumn(int maxWidth, QMargins padding = QMargins(20, 20, 20, 28), int spacing = 16,
                          QWidget* parent = nullptr);
    void add(QWidget* block, Qt::Alignment alignment = {});
    QVBoxLayout* column() const { return column_; }
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

// The title bar of a page: a back control when a page lies beneath, the title, then trailing actions.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    void setTitle(const QString& title);
    // Adds a trailing action button.
    void addAction(QWidget* action);
    QToolButton* backButton() const { return back_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// The widgets stacked top to bottom with spacing between them, without margins.
QWidget* columnOf(const QList<QWidget*>& items, int spacing);
// Replaces the widgets of a column made by columnOf (a refresh in place of a list that changed); those of
// the column that items holds again are kept, in their new places, and the others deleted.
void replaceColumnItems(QWidget* column, const QList<QWidget*>& items);
// Sets the Tab order of everything under root that takes the focus by Tab to the order of its layouts,
// top to bottom and leading to trailing: widgets made by a later refresh otherwise come last.
void orderTabsAlongLayouts(QWidget* root);

// A page of an app bar over a body, on the warm page background.
QWidget* pageWithAppBar(AppBar* bar, QWidget* body);

} // namespace ui

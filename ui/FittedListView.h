#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace ui {

class FittedListView;

// The delegate of a fitted list: it paints rows at the width the view measures them at, and asks the view
// which button has the ring and which one the pointer.
class FittedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FittedRowDelegate(const FittedListView* view);

    // The width rows are measured at; the view tells it whenever its own changes (a common width until
    // the view is first laid out).
    int itemWidth() const { return itemWidth_; }
    void setItemWidth(int width) { itemWidth_ = width; }

protected:
    const FittedListView* view() const { return view_; }

private:
    const FittedListView* view_;
    int itemWidth_ = 600;
};

// A list view as tall as its rows, for a list inside a page that scrolls: it paints only the rows in
// view, measures its rows again when its width or a row changes, and scrolls the page around it (never
// itself) to what the keyboard reaches.
//
// Rows may carry buttons that the delegate paints. A view whose rows do names them (buttonCount,
// buttonRect) and says what a press does (pressButton): the mouse presses and hovers them; Tab, Shift+Tab
// and the arrow keys walk them in order; Enter or Space presses the one with the focus ring. The ring
// stays with its row's key through a refresh, and moves to the row that took its place when that row
// leaves the list. A view without buttons takes no focus.
class FittedListView : public QListView {
    Q_OBJECT
public:
    // A painted button: its row and its place on the row.
    struct ButtonPlace {
        int row = -1;
        int button = -1;
        bool isValid() const { return row >= 0 && button >= 0; }
        friend bool operator==(const ButtonPlace&, const ButtonPlace&) = default;
    };

    explicit FittedListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The width rows are measured at: the viewport's.
    int itemWidth() const { return itemWidth_; }
    // The button with the focus ring (kept while the focus is elsewhere), and the one under the pointer.
    ButtonPlace focusedButton() const;
    ButtonPlace hoveredButton() const;
    // Whether the delegate paints the button with the ring: it has it and the view has the focus.
    bool showsRing(int row, int button) const;
    bool isHovered(int row, int button) const;
    // A painted button in the viewport's coordinates; empty when the row has no such button.
    QRect buttonRectInView(int row, int button) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Rows are measured at this width from now on; by default a FittedRowDelegate is told.
    virtual void itemWidthChanged(int width);
    // What identifies a row through a refresh; by default the model's rowKeyRole, else its number.
    virtual QString rowKey(int row) const;
    virtual int buttonCount(int row) const;
    // A button relative to the top left corner of its row.
    virtual QRect buttonRect(int row, int button) const;
    virtual void pressButton(int row, int button);
    // Measures every row again at itemWidth() and fits the height to them.
    void refit();

    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitHeight();
    ButtonPlace buttonAt(const QPoint& point) const;
    // Moves the ring by one button; false at either end of the list.
    bool stepFocus(bool forward);
    void setFocusedButton(ButtonPlace place);
    void setHovered(ButtonPlace place);
    int rowOfKey(const QString& key) const;
    bool hasButtons() const;

    int itemWidth_ = 0;
    int contentHeight_ = 0;
    // The ring, kept by its row's key.
    QString focusKey_;
    int focusButton_ = -1;
    int focusRowBeforeReset_ = -1;
    QString hoveredKey_;
    int hoveredButton_ = -1;
    // The button pressed with the mouse, pressed when the mouse is released over it.
    ButtonPlace armed_;
};

} // namespace ui

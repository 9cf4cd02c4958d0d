#pragma once

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class DirectMessageListModel;
class QListView;

// Paints a message of the private chat as a rounded bubble at most 520 pixels wide: at the right edge
// for the viewer's own messages, else at the left; pale blue for staff, pale green for the student. Top to
// bottom: the sender name in bold, the text when it is not blank, the attachment control (an outlined
// button with the attachment's name) when the message has one, and the time it was sent, small at the
// bubble's right. A click on the control emits
// attachmentActivated; the page decides what that does.
//
// Sizes are measured once per row and view width, so a refresh that lays out the whole list again
// measures only the rows that are new.
class DirectMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxBubbleWidth = 520;
    static inline const QColor staffColor{0xE9, 0xEE, 0xF8};
    static inline const QColor studentColor{0xDC, 0xED, 0xEA};

    DirectMessageDelegate(QListView* view, DirectMessageListModel* model);

    // Where a row's parts lie inside the row's rectangle; empty rectangles for parts it does not have.
    struct Geometry {
        QRect bubble;
        QRect name;
        QRect text;
        QRect attachment;
        QRect time;
    };
    Geometry geometry(const QModelIndex& index, const QRect& rowRect) const;

    // The row whose attachment control is under the mouse (none: an invalid index); the view tells.
    void setHovered(const QModelIndex& index);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

Q_SIGNALS:
    void attachmentActivated(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // A name cut with an ellipsis shows whole in its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // A row measured at a view width; rectangles relative to the bubble's top left corner.
    struct Measured {
        int width = -1;
        QSize bubble;
        QRect name;
        QRect text;
        // The width the text's lines were broken at.
        int textLineWidth = 0;
        QRect attachment;
        QRect time;
        QString shownName;
        QString shownAttachment;
    };
    const Measured& measure(int row) const;
    int rowWidth() const;

    QListView* view_;
    DirectMessageListModel* model_;
    mutable QList<Measured> measured_;
    mutable int scrollBarWidth_ = -1;
    QPersistentModelIndex hovered_;
    QPersistentModelIndex pressed_;
};

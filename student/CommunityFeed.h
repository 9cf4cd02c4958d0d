#pragma once

#include "records/CommunityPost.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

// The posts of one community group as a list model: a refresh with the same posts changes nothing, so
// the view keeps its place.
class CommunityFeedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { postIdRole = Qt::UserRole + 1, authorRole, pinnedRole, createdRole };

    using QAbstractListModel::QAbstractListModel;

    void setPosts(QList<records::CommunityPost> posts);
    const QList<records::CommunityPost>& posts() const { return posts_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<records::CommunityPost> posts_;
};

// Paints a post as a card: the author in bold, a "Pinned" chip, the age, the text (plain, wrapped) and
// "Report post". Heights are remembered per post text and width, so a refresh of 400 posts measures
// only what is new.
class CommunityFeedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width cards are measured at (the view's).
    void setItemWidth(int width) { itemWidth_ = width; }
    // The "Report post" button of a card drawn in rect.
    static QRect reportRect(const QRect& rect);

Q_SIGNALS:
    void reportRequested(const QString& postId);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int textHeight(const QString& text, int width) const;

    mutable QHash<QString, int> heights_;
    int itemWidth_ = 600;
};

// The feed: as tall as its cards, so the page around it scrolls; paints only the cards in view.
class CommunityFeedView : public QListView {
    Q_OBJECT
public:
    explicit CommunityFeedView(QWidget* parent = nullptr);

    CommunityFeedModel* feed() const { return model_; }
    CommunityFeedDelegate* cardDelegate() const { return delegate_; }
    // The card rectangle of a row, in the view's coordinates.
    QRect cardRect(int row) const { return visualRect(model_->index(row)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    CommunityFeedModel* model_ = nullptr;
    CommunityFeedDelegate* delegate_ = nullptr;
    int contentHeight_ = 0;
    int measuredWidth_ = 0;
};

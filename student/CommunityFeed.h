#pragma once

#include "records/CommunityPost.h"
#include "ui/CardDelegate.h"

// The posts of one community group, by post: a refresh with the same posts changes nothing, so the view
// keeps its place. A post reads as its text.
using CommunityFeedModel = ui::RowListModel<records::CommunityPost>;

// Where a post card's text and "Report post" lie, relative to the row's top left corner.
struct CommunityCardLayout {
    int height = 0;
    QRect text;
    QRect report;
};

// Paints a post as a card: the author in bold, a "Pinned" chip, the age, the text (plain, wrapped) and
// "Report post". Layouts are remembered per post text and width, so a refresh of 400 posts measures
// only what is new.
class CommunityFeedDelegate : public ui::CardDelegate<records::CommunityPost, CommunityCardLayout> {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 10;
    using Layout = CommunityCardLayout;

    explicit CommunityFeedDelegate(const ui::FittedListView* view);

    // The "Report post" button of a card drawn in rect.
    static QRect reportRect(const QRect& rect);

protected:
    QStringList layoutTexts(const records::CommunityPost& post) const override;
    Layout layOut(const records::CommunityPost& post, int width) const override;
    void paintParts(QPainter* painter, const records::CommunityPost& post, const Layout& parts,
                    int index) const override;
};

// The feed: as tall as its cards, so the page around it scrolls; paints only the cards in view. The
// keyboard walks the cards' "Report post" buttons.
class CommunityFeedView : public ui::FittedListView {
    Q_OBJECT
public:
    explicit CommunityFeedView(QWidget* parent = nullptr);

    CommunityFeedModel* feed() const { return model_; }
    CommunityFeedDelegate* cardDelegate() const { return delegate_; }
    // The card rectangle of a row, in the view's coordinates.
    QRect cardRect(int row) const { return visualRect(model_->index(row)); }

Q_SIGNALS:
    void reportRequested(const QString& postId);

protected:
    int buttonCount(int row) const override;
    QRect buttonRect(int row, int button) const override;
    void pressButton(int row, int button) override;

private:
    CommunityFeedModel* model_ = nullptr;
    CommunityFeedDelegate* delegate_ = nullptr;
};

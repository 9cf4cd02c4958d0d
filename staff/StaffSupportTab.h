#pragma once

#include "records/CommunityPost.h"
#include "records/SupportCase.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class HeroSummary;
class QLabel;
class SupportInboxView;
class VelmoraStore;
enum class SupportCaseAction;

// The inbox's own privacy rule: the category exactly "Privacy & data rights" (the store's rule trims
// and ignores case).
bool isPrivacyInboxCase(const records::SupportCase& supportCase);
// The open cases whose assignee is exactly the viewer's e-mail (no trimming, case kept), in store order.
QList<records::SupportCase> assignedSupportCases(const QList<records::SupportCase>& cases,
                                                 const QString& viewerEmail);
// The inbox: the assigned cases, then the open shared staff-chat requests not among them; when nothing
// is assigned to the viewer, then every other open case, so that it holds all open cases, shared
// requests first. Store order within each group.
QList<records::SupportCase> supportInboxCases(const QList<records::SupportCase>& cases,
                                              const QString& viewerEmail);
// A privacy request whose target date has passed while it is still open.
bool isSupportTargetOverdue(const records::SupportCase& supportCase, const QDateTime& now);
// The posts as moderators see them: hidden first, then more reports, then pinned, then newest.
QList<records::CommunityPost> moderationOrder(QList<records::CommunityPost> posts);

// The support inbox of the viewer and the community moderation: a header built once, every inbox case
// as a card of a list view, and the first posts of the moderation order as cards kept by post id, so
// that a report or a moderation redraws only the card that changed.
class StaffSupportTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownPosts = 24;

    explicit StaffSupportTab(QString email, QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    SupportInboxView* inbox() const { return inbox_; }
    // "No escalated cases yet.", shown in place of an empty inbox.
    QLabel* emptyInbox() const { return emptyInbox_; }
    // "Loading community feed..." or "No community posts yet." when no card is shown.
    QLabel* communityState() const { return communityState_; }
    // The post cards in the order shown.
    QList<QWidget*> postCards() const;
    QWidget* postCard(const QString& postId) const;

private:
    struct ShownPost {
        QPointer<QWidget> card;
        QString key;
    };

    void refresh();
    void refreshInbox();
    void refreshModeration();
    void runAction(const QString& caseId, SupportCaseAction action);
    QWidget* makePostCard(const records::CommunityPost& post);

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    SupportInboxView* inbox_ = nullptr;
    QLabel* emptyInbox_ = nullptr;
    QLabel* communityState_ = nullptr;
    QWidget* posts_ = nullptr;
    QHash<QString, ShownPost> shownPosts_;
};

#pragma once

#include "store/CommunityGroup.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CommunityFeedView;
class HeroSummary;
class QCheckBox;
class QLabel;
class QPushButton;
class SectionCard;
class StatusBanner;
class VelmoraStore;
namespace ui {
class TextArea;
class TextField;
} // namespace ui

// The optional, staff-moderated community: an invitation with the rules, a nickname and an explicit
// acknowledgement until the student joins; then the groups, the composer, the feed and the way out.
// The posts are loaded when the page is shown and on "Try again"; after a failed load the page waits the
// store's pause before it tries again on its own.
class StudentCommunityPage : public QWidget {
    Q_OBJECT
public:
    explicit StudentCommunityPage(QString email, QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    ui::TextField* nicknameField() const { return nickname_; }
    QCheckBox* acknowledgement() const { return acknowledge_; }
    QPushButton* joinButton() const { return join_; }
    QPushButton* leaveButton() const { return leave_; }
    ui::TextArea* composer() const { return composer_; }
    QPushButton* postButton() const { return post_; }
    CommunityFeedView* feed() const { return feed_; }
    // The group chips, in order.
    QList<QPushButton*> groupChips() const;
    QString selectedGroupId() const { return selectedGroupId_; }
    // Shown after a failed load, with "Try again".
    QWidget* loadFailure() const { return loadFailure_; }
    // Starts the community load unless it is loaded, running, or in its pause after a failure.
    void loadCommunity(bool explicitRetry = false);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshInvitation(const QList<CommunityGroup>& suggestions);
    void refreshGroups(const QList<CommunityGroup>& groups);
    QCoro::Task<void> runLoad();
    QCoro::Task<void> join();
    QCoro::Task<void> leave();
    QCoro::Task<void> send();
    QCoro::Task<void> report(QString postId);
    void updateJoinButton();

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    QWidget* invitation_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QString shownSuggestions_;
    ui::TextField* nickname_ = nullptr;
    QCheckBox* acknowledge_ = nullptr;
    QPushButton* join_ = nullptr;
    bool joining_ = false;
    QWidget* member_ = nullptr;
    QWidget* groupChips_ = nullptr;
    QString shownGroups_;
    QLabel* noGroups_ = nullptr;
    QLabel* groupDescription_ = nullptr;
    QWidget* composerRow_ = nullptr;
    ui::TextArea* composer_ = nullptr;
    QPushButton* post_ = nullptr;
    QPushButton* leave_ = nullptr;
    StatusBanner* loading_ = nullptr;
    QWidget* loadFailure_ = nullptr;
    QPushButton* retry_ = nullptr;
    SectionCard* feedSection_ = nullptr;
    CommunityFeedView* feed_ = nullptr;
    QLabel* noPosts_ = nullptr;
    QString selectedGroupId_;
    bool loadRunning_ = false;
    // The last load failed; shown to a member with "Try again".
    bool loadFailed_ = false;
};

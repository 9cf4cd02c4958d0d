#pragma once

#include "records/BroadcastMessage.h"
#include "records/StudentNotificationEntry.h"
#include "records/StudentUpdateEntry.h"

#include <QList>
#include <QWidget>

class HeroSummary;
class QPushButton;
class SectionCard;
class VelmoraStore;

// What the bell's badge and its page count as unread: the live updates and the notifications not read.
int unreadInboxCount(const VelmoraStore& store, const QString& email);

// The student's inbox: the header with the unread, update and broadcast counts, one "Mark all read" for
// everything unread counts, the eight newest live updates, every notification, and the six first
// announcements that target the student. Each list is redrawn only when its entries change; the counts
// cover every entry, not only those shown.
class StudentNotificationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownLiveUpdates = 8;
    static constexpr int shownAnnouncements = 6;

    explicit StudentNotificationsPage(QString email, QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    // "Mark all read": the live updates and the notifications, shown while either has one unread.
    QPushButton* markAllButton() const { return markAll_; }
    // The announcements section; hidden while nothing targets the student.
    SectionCard* announcementsSection() const { return announcements_; }

private:
    void refresh();

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    QPushButton* markAll_ = nullptr;
    QWidget* updatesColumn_ = nullptr;
    QWidget* notificationsColumn_ = nullptr;
    SectionCard* announcements_ = nullptr;
    QWidget* announcementsColumn_ = nullptr;
    QList<records::StudentUpdateEntry> shownUpdates_;
    QList<records::StudentNotificationEntry> shownNotifications_;
    QList<records::BroadcastMessage> shownAnnouncements_;
    bool refreshed_ = false;
};

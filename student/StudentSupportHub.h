#pragma once

#include "student/PostArrivalGuide.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class HeroSummary;
class QLabel;
class SectionCard;
class VelmoraStore;
namespace ui {
class TextField;
}

// One built-in knowledge-base guide.
struct KnowledgeArticle {
    QString id;
    QString category;
    QString title;
    QString summary;
    QStringList steps;
    QList<ResourceLink> links;
};

// The student's help desk: the private chat with staff, the visa process, the student's support cases,
// the searchable guides, the upcoming events with booking and, on wide windows, the way to the
// community.
class StudentSupportHub : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownEvents = 6;

    explicit StudentSupportHub(QString email, QWidget* parent = nullptr);

    static const QList<KnowledgeArticle>& knowledgeArticles();
    // The guides a search text shows: all for a blank text; otherwise those whose title, category,
    // summary or a step holds the trimmed, lower-cased text.
    static QList<KnowledgeArticle> matchingArticles(const QString& search);

    HeroSummary* header() const { return hero_; }
    ui::TextField* searchField() const { return search_; }
    // The titles of the guides shown now.
    QStringList shownArticleTitles() const;
    // Absent below 760 px of window width.
    SectionCard* communitySection() const { return community_; }

    QCoro::Task<void> openStaffChat();

private:
    void refresh();
    void showArticles();
    QCoro::Task<void> toggleBooking(QString eventId, QWidget* button);

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    QLabel* casePill_ = nullptr;
    QWidget* cases_ = nullptr;
    ui::TextField* search_ = nullptr;
    QWidget* articles_ = nullptr;
    QString shownSearch_;
    QWidget* events_ = nullptr;
    SectionCard* community_ = nullptr;
    QHash<QString, QString> drawn_;
};

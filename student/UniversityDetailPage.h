#pragma once

#include "records/University.h"
#include "store/CatalogResults.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

class HeroSummary;
class QLabel;
class QTimer;
class QVBoxLayout;
class VelmoraStore;
namespace ui {
class Button;
class TextField;
} // namespace ui

// One catalogue university for a student: its facts and what to verify officially, the shortlist, a
// prefilled consultation booking, a search over its courses with similar-course suggestions, the course
// choice staff will see, and the accommodation listed for it. The university follows the catalogue: it is
// looked up by id on every refresh, and the one the page was opened with serves only while the catalogue
// no longer holds it, so courses that arrive after opening show.
class UniversityDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int courseWindowStep = 18;
    static constexpr int searchDelayMilliseconds = 220;

    UniversityDetailPage(QString email, records::University university, QString initialCourseSearch,
                         QWidget* parent = nullptr);

    // The university shown: the catalogue's, or the one opened with.
    const records::University& university() const { return shown_; }
    ui::TextField* courseSearchField() const { return search_; }
    const QString& appliedCourseSearch() const { return query_; }
    int courseWindow() const { return window_; }
    // The course cards in order: the matched ones shown, then the similar ones.
    QList<QWidget*> courseCards() const;
    ui::Button* shortlistButton() const { return shortlist_; }
    QLabel* summaryLine() const { return summary_; }

Q_SIGNALS:
    void courseSearchApplied(const QString& query);

private:
    void refresh();
    void refreshFacts(VelmoraStore& store);
    void refreshCourses(VelmoraStore& store);
    void refreshListings(VelmoraStore& store);
    QWidget* courseCard(const records::Course& course, bool chosen, bool locked);
    void applyCourseSearch();
    QCoro::Task<void> toggleShortlist();
    QCoro::Task<void> selectCourse(records::Course course, QPointer<ui::Button> button);
    void openCourseSource(const records::Course& course);
    void openConsultation();

    QString email_;
    records::University opened_;
    records::University shown_;
    QString query_;
    int window_ = courseWindowStep;
    UniversityCourseResultsCache cache_;
    bool shortlistBusy_ = false;

    QWidget* headerSlot_ = nullptr;
    HeroSummary* header_ = nullptr;
    QStringList headerStats_;
    QLabel* note_ = nullptr;
    QWidget* factChips_ = nullptr;
    QLabel* choiceBanner_ = nullptr;
    QWidget* lockedBanner_ = nullptr;
    ui::Button* shortlist_ = nullptr;
    ui::TextField* search_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    QLabel* summary_ = nullptr;
    QVBoxLayout* matchedCards_ = nullptr;
    ui::Button* loadMore_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QLabel* similarTitle_ = nullptr;
    QVBoxLayout* similarCards_ = nullptr;
    // What the course cards were built for: they are built again only when it changes, and a longer
    // window only adds cards.
    struct CoursesShown {
        quint64 revision = 0;
        QString universityId;
        QString query;
        QString chosenSlug;
        bool locked = false;
        bool operator==(const CoursesShown&) const = default;
    };
    std::optional<CoursesShown> coursesShown_;
    int matchedShown_ = 0;
    QVBoxLayout* listings_ = nullptr;
    std::optional<QStringList> listingsShown_;
};

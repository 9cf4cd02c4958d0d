#pragma once

#include "records/University.h"
#include "ui/Theme.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>

class PublishChip;
class QLabel;
class QToolButton;
namespace ui {
class ElidedLabel;
}

// One course of an open course list: the name over "<level> | <fee>" (then " | Intake: <intake>" and
// " | Requirements added" where they apply), with its edit and delete icons.
class UniversityCourseRow : public QWidget {
    Q_OBJECT
public:
    explicit UniversityCourseRow(QWidget* parent = nullptr);

    // Shows the course; the same course changes nothing.
    void setCourse(const records::Course& course);
    const records::Course& course() const { return course_; }
    static QString subtitleOf(const records::Course& course);

    ui::ElidedLabel* titleLabel() const { return title_; }
    ui::ElidedLabel* subtitleLabel() const { return subtitle_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }

Q_SIGNALS:
    void editRequested(const records::Course& course);
    void deleteRequested(const records::Course& course);

private:
    records::Course course_;
    bool shown_ = false;
    ui::ElidedLabel* title_ = nullptr;
    ui::ElidedLabel* subtitle_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
};

// One university of the catalogue section: its name, published state, edit and delete icons, place,
// picture note, course count with the course actions, and the course list that opens under them in a
// window of 20 that grows by 50. The list's state is held outside the card (CourseWindow), so whichever
// card shows the university next opens it as it was left. Deleting says "<name> deleted." while
// the view given as context is still shown.
class UniversityAdminCard : public ui::GradientFrame {
    Q_OBJECT
public:
    static constexpr int firstCourseWindow = 20;
    static constexpr int courseWindowStep = 50;

    struct CourseWindow {
        bool showCourses = false;
        int visibleCourseCount = firstCourseWindow;
    };

    // window outlives the card; context is the view whose messages the card's actions show.
    UniversityAdminCard(records::University university, CourseWindow* window, QWidget* context,
                        QWidget* parent = nullptr);

    // Shows the university with its course list as window holds it, in place; the same university and
    // window change nothing.
    void setUniversity(records::University university, CourseWindow* window);
    const records::University& university() const { return university_; }

    // "View Courses" / "Hide Courses": closing sets the window back to 20, opening keeps it.
    void toggleCourses();
    // "Load 50 more".
    void showMoreCourses();

    ui::ElidedLabel* nameLabel() const { return name_; }
    PublishChip* publishChip() const { return chip_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }
    ui::ElidedLabel* placeLabel() const { return place_; }
    QLabel* imageLabel() const { return image_; }
    QLabel* courseCountLabel() const { return courseCount_; }
    ui::Button* addCourseButton() const { return addCourse_; }
    ui::Button* importCsvButton() const { return importCsv_; }
    ui::Button* importJsonButton() const { return importJson_; }
    ui::Button* csvFormatButton() const { return csvFormat_; }
    ui::Button* jsonFormatButton() const { return jsonFormat_; }
    ui::Button* coursesToggle() const { return toggle_; }
    QLabel* showingLabel() const { return showing_; }
    ui::Button* moreCoursesButton() const { return moreCourses_; }
    // The rows of the shown courses, in the university's course order.
    const QList<UniversityCourseRow*>& courseRows() const { return rows_; }

private:
    void showHeading();
    void showCourses();
    void openDetached(QCoro::Task<void> task, const QString& title);
    QCoro::Task<void> deleteThenTell();

    records::University university_;
    CourseWindow* window_;
    QPointer<QWidget> context_;

    ui::ElidedLabel* name_ = nullptr;
    PublishChip* chip_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
    ui::ElidedLabel* place_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* courseCount_ = nullptr;
    ui::Button* addCourse_ = nullptr;
    ui::Button* importCsv_ = nullptr;
    ui::Button* importJson_ = nullptr;
    ui::Button* csvFormat_ = nullptr;
    ui::Button* jsonFormat_ = nullptr;
    ui::Button* toggle_ = nullptr;
    QWidget* courseList_ = nullptr;
    QLabel* showing_ = nullptr;
    QWidget* rowColumn_ = nullptr;
    QList<UniversityCourseRow*> rows_;
    ui::Button* moreCourses_ = nullptr;
};

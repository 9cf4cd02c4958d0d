#pragma once

#include "records/University.h"
#include "ui/Dialog.h"

#include <QList>
#include <QSet>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class VelmoraStore;
namespace ui {
class Choice;
class TextArea;
class TextField;
} // namespace ui

// "Recommend courses": staff pick one published university, tick a few of its courses (found through a
// search that applies at every keystroke) and add an optional note; Send hands the ticked courses, in
// catalogue order, to the store. The content keeps its 620 px width: on a narrower window the card stays
// inside the window and the content scrolls sideways. A failed send reaches the error capture and leaves
// the dialog open with both actions working again.
class StaffCourseRecommendationDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 620;
    // The most courses the list shows at once; the search finds the others.
    static constexpr int shownCourseLimit = 20;

    StaffCourseRecommendationDialog(QString studentEmail, QString studentName, QWidget* parent);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);

    // The loaded universities whose published flag is set, by name in plain code-unit order.
    static QList<records::University> offeredUniversities(const QList<records::University>& loaded);
    // The university's courses, in catalogue order, whose lower-cased name, level, duration, summary and
    // tags, joined by single spaces, hold the query (trimmed, lower-cased) as one piece; at most
    // shownCourseLimit of them. An empty query matches every course.
    static QList<records::Course> matchingCourses(const records::University& university, const QString& query);

    ui::Choice* universityChoice() const { return university_; }
    ui::TextField* searchField() const { return search_; }
    ui::TextArea* noteField() const { return note_; }
    // The box of each shown course, in order; each is named by its course's name.
    QList<QCheckBox*> courseBoxes() const;
    // "No matching courses found for this search." while no course matches; none otherwise.
    QLabel* emptyLabel() const { return empty_; }
    QScrollArea* courseBox() const { return courseBox_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isSending() const { return sending_; }
    const QSet<QString>& selectedSlugs() const { return selectedSlugs_; }

private:
    // The offered university whose id is the selected one; none without a selection or once it is no
    // longer offered.
    std::optional<records::University> selectedUniversity() const;
    void refresh();
    void chooseUniversity(const QString& id);
    // Shows the matching courses when they differ from the ones shown.
    void showCourses();
    void toggleCourse(const QString& slug, bool ticked);
    void updateActions();
    void setSending(bool sending);
    QCoro::Task<void> send();

    VelmoraStore* store_ = nullptr;
    QString studentEmail_;
    QString studentName_;
    ui::Choice* university_ = nullptr;
    QWidget* courseSection_ = nullptr;
    ui::TextField* search_ = nullptr;
    QScrollArea* courseBox_ = nullptr;
    QWidget* courseColumn_ = nullptr;
    QLabel* empty_ = nullptr;
    ui::TextArea* note_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* cancel_ = nullptr;

    QList<records::University> offered_;
    std::optional<QString> selectedUniversityId_;
    QSet<QString> selectedSlugs_;
    QString courseQuery_;
    // What the course list shows: the university and what each row shows (no rows: the sentence).
    std::optional<QStringList> shownCourses_;
    bool sending_ = false;
};

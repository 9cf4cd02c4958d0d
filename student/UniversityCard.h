#pragma once

#include "records/University.h"

#include <QFrame>

#include <vector>

class QLabel;
class StatusBanner;
namespace ui {
class Button;
}

// One explore result: the university's place and note, fixed chips, a preview of the matched or similar
// courses for a search, the student's chosen course, and "View Details" and "Official website". It
// follows the student's shortlist and choice in the store; everything else comes from the result.
class UniversityCard : public QFrame {
    Q_OBJECT
public:
    UniversityCard(records::University university, QString email, std::vector<records::Course> visibleCourses,
                   QString searchText, int matchedCourseCount, bool showMatchedCourses,
                   bool isDirectCourseMatch, QWidget* parent = nullptr);

    const records::University& university() const { return university_; }
    // "Sent to staff" or "Saved", or none while the university is not shortlisted.
    QLabel* shortlistChip() const { return chip_; }
    // The course preview of a search, when the card has one.
    QWidget* previewBox() const { return preview_; }
    ui::Button* viewDetailsButton() const { return details_; }
    // The course search text the detail page opens with.
    QString detailSearchText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void openDetails();

    records::University university_;
    QString email_;
    QString searchText_;
    bool showMatchedCourses_ = false;
    QLabel* chip_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* chosen_ = nullptr;
    StatusBanner* loading_ = nullptr;
    QWidget* footer_ = nullptr;
    ui::Button* details_ = nullptr;
};

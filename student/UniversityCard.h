#pragma once

#include "records/University.h"

#include "ui/Theme.h"

#include <vector>

class ExternalResourceButton;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class StatusBanner;
namespace explore {
class Box;
}
namespace ui {
class Button;
class ElidedLabel;
} // namespace ui

// One explore result: the university's place and note, fixed chips, a preview of the matched or similar
// courses for a search, the student's chosen course, and "View Details" and "Official website". It
// follows the student's shortlist and choice in the store; everything else comes from the result, which
// can change in place (the explore page shows another result in a card it keeps).
class UniversityCard : public ui::GradientFrame {
    Q_OBJECT
public:
    UniversityCard(records::University university, QString email, std::vector<records::Course> visibleCourses,
                   QString searchText, int matchedCourseCount, bool showMatchedCourses,
                   bool isDirectCourseMatch, QWidget* parent = nullptr);

    // Shows this result instead, changing only what differs from the one shown.
    void setResult(records::University university, const std::vector<records::Course>& visibleCourses,
                   QString searchText, int matchedCourseCount, bool showMatchedCourses,
                   bool isDirectCourseMatch);

    const records::University& university() const { return university_; }
    // "Sent to staff" or "Saved", or none while the university is not shortlisted.
    QLabel* shortlistChip() const { return chip_; }
    // The course preview of a search, when the card has one.
    QWidget* previewBox() const;
    ui::Button* viewDetailsButton() const { return details_; }
    // The course search text the detail page opens with.
    QString detailSearchText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void openDetails();
    // The optional boxes, built when first needed, go in their order: preview, chosen course, loading.
    void insertExtra(QWidget* extra);

    records::University university_;
    QString email_;
    QString searchText_;
    bool showMatchedCourses_ = false;
    QLabel* destination_ = nullptr;
    ui::ElidedLabel* name_ = nullptr;
    ui::ElidedLabel* place_ = nullptr;
    ui::ElidedLabel* note_ = nullptr;
    QLabel* chip_ = nullptr;
    QVBoxLayout* extras_ = nullptr;
    explore::Box* preview_ = nullptr;
    ui::ElidedLabel* chosen_ = nullptr;
    StatusBanner* loading_ = nullptr;
    QSpacerItem* rule_ = nullptr;
    QWidget* footer_ = nullptr;
    ui::Button* details_ = nullptr;
    ExternalResourceButton* website_ = nullptr;
};

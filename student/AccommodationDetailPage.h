#pragma once

#include "records/AccommodationListing.h"
#include "records/SupportCase.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AccommodationSelectButton;
namespace ui {
class Button;
}

// Whether one of the cases is an open accommodation request for the listing: category "accommodation",
// any status but "closed" (both trimmed, in any case), and a summary naming "Listing ID: <id>." with
// its closing full stop, so "acc-1" is not taken for "acc-12".
bool hasOpenAccommodationRequest(const QList<records::SupportCase>& cases, const QString& listingId);

// The full page of one listing: its picture, header, overview with the student's actions (select
// toggle and support request, only when a student is known) and the lists of the listing. It is the
// content of the standalone frame, which brings the title bar and the scrolling.
class AccommodationDetailPage : public QWidget {
    Q_OBJECT
public:
    AccommodationDetailPage(records::AccommodationListing listing, const QString& studentEmail,
                            QWidget* parent = nullptr);

    const records::AccommodationListing& listing() const { return listing_; }
    // Absent without a student.
    AccommodationSelectButton* selectButton() const { return select_; }
    ui::Button* supportButton() const { return support_; }

private:
    void refresh();
    QCoro::Task<void> requestSupport();

    records::AccommodationListing listing_;
    QString email_;
    AccommodationSelectButton* select_ = nullptr;
    ui::Button* support_ = nullptr;
    bool requesting_ = false;
};

// Pushes the detail page of the listing in the standalone frame, titled with the listing's title, on the
// page stack that holds from.
void openAccommodationDetailPage(QWidget* from, const records::AccommodationListing& listing,
                                 const QString& studentEmail);

#pragma once

#include "records/AccommodationListing.h"
#include "ui/Button.h"
#include "ui/Icon.h"
#include "ui/Theme.h"

#include <QCoro/QCoroTask>

#include <functional>

class AccommodationResolvedImage;
class QBoxLayout;
namespace ui {
class ElidedLabel;
}

// The room names of a listing for its card: the room type split at "·", "," and "/", then the type,
// each piece trimmed, blank pieces and repeats (in any case) dropped, joined with " · ".
QString accommodationRoomTypeLabel(const records::AccommodationListing& listing);
// Where the listing is: its address, else its walking distance, else "Address available in details".
QString accommodationCardAddressLabel(const records::AccommodationListing& listing);

// The select toggle of one listing for one student: "Select this accommodation", "Selected to proceed"
// once selected, "Sent to staff" (disabled) once sent. Disabled without a student (an empty address)
// and while its toggle runs; after the toggle it tells whether the listing was added or removed.
class AccommodationSelectButton : public ui::Button {
    Q_OBJECT
public:
    AccommodationSelectButton(const records::AccommodationListing& listing, const QString& studentEmail,
                              QWidget* parent = nullptr);

private:
    void refresh();
    QCoro::Task<void> toggle();

    records::AccommodationListing listing_;
    QString email_;
    bool busy_ = false;
};

// A pill-shaped full-width row: an icon, then the text on up to two lines.
class AccommodationMetaRow : public ui::GradientFrame {
    Q_OBJECT
public:
    AccommodationMetaRow(ui::Icon icon, const QString& text, QWidget* parent = nullptr);
    ui::ElidedLabel* textLabel() const { return text_; }

private:
    ui::ElidedLabel* text_ = nullptr;
};

// The result card of the accommodation search: picture, title, price, summary, address, rooms,
// availability, "View details" and the select toggle. The whole card opens the listing's detail page.
class AccommodationCard : public ui::GradientFrame {
    Q_OBJECT
public:
    // Buttons side by side from this card width, one under the other below it.
    static constexpr int sideBySideWidth = 430;

    AccommodationCard(const records::AccommodationListing& listing, const QString& studentEmail,
                      QWidget* parent = nullptr);

    const records::AccommodationListing& listing() const { return listing_; }
    // Pushes the detail page of the listing.
    void openDetails();

    AccommodationResolvedImage* image() const { return image_; }
    ui::Button* detailsButton() const { return details_; }
    AccommodationSelectButton* selectButton() const { return select_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    records::AccommodationListing listing_;
    QString email_;
    AccommodationResolvedImage* image_ = nullptr;
    ui::Button* details_ = nullptr;
    AccommodationSelectButton* select_ = nullptr;
};

// The card of a listing the student selected: title, city and price, a "Selected" or "Sent to staff"
// chip, the room type, "View details" and, for a listing not yet sent when a remove action is given,
// "Remove".
class SelectedAccommodationChoiceCard : public ui::GradientFrame {
    Q_OBJECT
public:
    SelectedAccommodationChoiceCard(const records::AccommodationListing& listing, bool sent,
                                    std::function<void()> open, std::function<void()> remove = {},
                                    QWidget* parent = nullptr);

    const records::AccommodationListing& listing() const { return listing_; }
    bool sent() const { return sent_; }

private:
    records::AccommodationListing listing_;
    bool sent_ = false;
};

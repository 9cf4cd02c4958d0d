#pragma once

#include "records/AccommodationListing.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

class AdminField;
class CatalogImageField;

// "Add Accommodation" or "Edit Accommodation": one catalogue listing, its texts, whether students see it
// and its picture (the main administrator's). A new listing is named by the slug of its title and refused
// when that identifier is taken; an edited one keeps its identifier and every detail the form does not
// show (address, deposit, facts, amenities, bills, ...).
class AccommodationEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit AccommodationEditorDialog(std::optional<records::AccommodationListing> listing,
                                       QWidget* parent = nullptr);

    // Shows the editor of the listing (none: a new one); completes when closed.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::AccommodationListing> listing);

    CatalogImageField* imageField() const { return image_; }
    // The listing the form describes now, as Save would hand it to the store.
    records::AccommodationListing listing() const;

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::AccommodationListing> given_;
    bool published_;
    AdminField* title_ = nullptr;
    AdminField* universityId_ = nullptr;
    AdminField* city_ = nullptr;
    AdminField* type_ = nullptr;
    AdminField* price_ = nullptr;
    AdminField* summary_ = nullptr;
    AdminField* walkingDistance_ = nullptr;
    AdminField* roomType_ = nullptr;
    AdminField* bookingSupport_ = nullptr;
    AdminField* features_ = nullptr;
    CatalogImageField* image_ = nullptr;
};

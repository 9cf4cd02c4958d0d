/*
 * Fills the editor's form from the given listing, or with blanks for a new one, and turns the form
 * back into a record for the store. The constructor adds the fields and calls finishForm() last.
 * For a save, upsert() takes its record from listing(), which starts from given_ and overwrites
 * what the form shows. Whether given_ holds a listing also decides between adding and editing, for
 * the heading, the identifier and the upsert.
 */
#include "staff/AccommodationEditorDialog.h"

#include "staff/AdminField.h"
#include "staff/CatalogImageField.h"
#include "store/CatalogImport.h"
#include "store/TextHelpers.h"
#include "store/VelmoraStore.h"

namespace {

// The form's width on a wide window; a long field leaves this much of it.
constexpr double formWidth = 640;
constexpr double longFieldInset = 40;
constexpr double shortField = 290;
// On a wide window this is 640 - 40 = 600 px.
constexpr double longField = formWidth - longFieldInset;

} // namespace

// The base class reads listing for the heading before given_ takes its value by move; from there
// on given_ is the one to read. published_ is initialised from given_, so given_ must stay
// declared before it in the class. A new listing starts as published.
AccommodationEditorDialog::AccommodationEditorDialog(std::optional<records::AccommodationListing> listing,
                                                     QWidget* parent)
    : RecordEditorDialog(listing ? QStringLiteral("Edit Accommodation") : QStringLiteral("Add Accommodation"),
                         formWidth, longFieldInset, parent)
    , given_(std::move(listing))
    , published_(given_ ? given_->isPublished : true) {
    using records::AccommodationListing;
    // Takes a pointer to a member, so one helper serves the different text fields; a new listing
    // yields an empty string.
    const auto stored = [this](QString AccommodationListing::*text) {
        return given_ ? (*given_).*text : QString();
    };
    title_ = addAdminField(QStringLiteral("Title"), stored(&AccommodationListing::title), shortField);
    // As typed: the listing's university is not looked up in the catalogue.
    universityId_ = addAdminField(QStringLiteral("University ID"),
                                  stored(&AccommodationListing::universityId), shortField);
    city_ = addAdminField(QStringLiteral("City"), stored(&AccommodationListing::city), shortField);
    type_ = addAdminField(QStringLiteral("Type"), stored(&AccommodationListing::type), shortField);
    price_ = addAdminField(QStringLiteral("Price"), stored(&AccommodationListing::price), shortField);
    summary_ = addAdminField(QStringLiteral("Summary"), stored(&AccommodationListing::summary), longField, 4);
    walkingDistance_ = addAdminField(QStringLiteral("Walking distance"),
                                     stored(&AccommodationListing::walkingDistance), shortField);
    roomType_ =
        addAdminField(QStringLiteral("Room type"), stored(&AccommodationListing::roomType), shortField);
    bookingSupport_ = addAdminField(QStringLiteral("Booking support"),
                                    stored(&AccommodationListing::bookingSupport), shortField);
    // The list is shown as one line, such as "Wifi, Gym", and listing() splits it again at the
    // commas.
    features_ = addAdminField(QStringLiteral("Features (comma separated)"),
                              given_ ? given_->features.join(QStringLiteral(", ")) : QString(), longField);
    addSwitch(QStringLiteral("Published"), published_, {shortField, 220});
    // The field is given the dialog itself, so that an upload ending after the dialog has closed
    // can be dropped.
    image_ = new CatalogImageField(QStringLiteral("accommodations"), stored(&AccommodationListing::imageUrl),
                                   this);
    addWidget(image_, QStringLiteral("Upload Image"), std::nullopt);
    // The other texts, the features and the image may stay blank.
    for (AdminField* field : {title_, universityId_, city_, type_, price_, summary_})
        require(field);
    setIncompleteMessage(QStringLiteral("Please complete all required fields."));
    keepSaveEnabledWhileSaving();
    finishForm();
}

QCoro::Task<void> AccommodationEditorDialog::open(QWidget* context,
                                                  std::optional<records::AccommodationListing> listing) {
    auto* dialog = new AccommodationEditorDialog(std::move(listing), context->window());
    co_await ui::showDialog(context, dialog);
}

records::AccommodationListing AccommodationEditorDialog::listing() const {
    // The details the form does not show stay as they were; a new listing has none.
    records::AccommodationListing listing = given_.value_or(records::AccommodationListing{});
    // A slug is made for a new listing alone: retitling a stored one must not change the
    // identifier it is saved under.
    listing.id = given_ ? given_->id : slugify(title_->text());
    listing.title = title_->text().trimmed();
    listing.universityId = universityId_->text().trimmed();
    listing.city = city_->text().trimmed();
    listing.type = type_->text().trimmed();
    listing.price = price_->text().trimmed();
    listing.summary = summary_->text().trimmed();
    listing.walkingDistance = walkingDistance_->text().trimmed();
    listing.roomType = roomType_->text().trimmed();
    listing.bookingSupport = bookingSupport_->text().trimmed();
    listing.features = splitCommaValues(features_->text());
    listing.imageUrl = image_->imageUrl();
    listing.isPublished = published_;
    return listing;
}

QCoro::Task<void> AccommodationEditorDialog::upsert(VelmoraStore& store) {
    records::AccommodationListing entry = listing();
    // Copied before entry is moved into the lambda below, because the order in which call
    // arguments are evaluated is not fixed.
    const QString id = entry.id;
    return upsertCatalogEntry(id, given_ ? given_->id : QString(),
                              [&store, entry = std::move(entry)](VelmoraStore::CatalogUpsert mode) {
                                  return store.upsertAccommodation(entry, mode);
                              });
}

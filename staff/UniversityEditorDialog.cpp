/*
 * Builds the form for one catalogue university and turns it back into a record for the store. The
 * constructor fills the fields from the given university, or with defaults for a new one. On
 * saving, upsert takes a snapshot through university() and passes it on with a function that
 * writes it in the mode asked for. given_ stays as it was on opening and supplies what the form
 * does not show: the identifier and the courses.
 */
#include "staff/UniversityEditorDialog.h"

#include "staff/AdminField.h"
#include "staff/CatalogImageField.h"
#include "store/TextHelpers.h"
#include "store/VelmoraStore.h"

namespace {

// The form's width on a wide window; a long field leaves this much of it.
constexpr double formWidth = 640;
constexpr double longFieldInset = 40;
// Two of these take 580 of the form's 640.
constexpr double shortField = 290;
constexpr double longField = formWidth - longFieldInset;

} // namespace

// The title is chosen before the university is moved into given_, and published_ reads given_, so
// given_ has to stay declared ahead of it. A new university starts as published.
UniversityEditorDialog::UniversityEditorDialog(std::optional<records::University> university, QWidget* parent)
    : RecordEditorDialog(university ? QStringLiteral("Edit University") : QStringLiteral("Add University"),
                         formWidth, longFieldInset, parent)
    , given_(std::move(university))
    , published_(given_ ? given_->isPublished : true) {
    // The default applies only to a new university. When one is edited its stored text is shown as
    // it is, even if empty, so "UK" never replaces a country left blank.
    const auto stored = [this](QString records::University::*text, const char* fresh = "") {
        return given_ ? (*given_).*text : QString::fromUtf8(fresh);
    };
    using records::University;
    name_ = addAdminField(QStringLiteral("University name"), stored(&University::name), shortField);
    city_ = addAdminField(QStringLiteral("City"), stored(&University::city), shortField);
    country_ = addAdminField(QStringLiteral("Country"), stored(&University::country, "UK"), shortField);
    destination_ =
        addAdminField(QStringLiteral("Destination"), stored(&University::destination, "England"), shortField);
    countryGroup_ = addAdminField(QStringLiteral("Country group"),
                                  stored(&University::countryGroup, "United Kingdom"), shortField);
    description_ =
        addAdminField(QStringLiteral("Description"), stored(&University::description), longField, 4);
    accommodation_ =
        addAdminField(QStringLiteral("Accommodation summary"), stored(&University::accommodation), longField);
    jobs_ = addAdminField(QStringLiteral("Jobs summary"), stored(&University::jobs), longField);
    visaSupport_ =
        addAdminField(QStringLiteral("Visa support summary"), stored(&University::visaSupport), longField);
    addSwitch(QStringLiteral("Published"), published_, {shortField, 220});
    image_ = new CatalogImageField(QStringLiteral("universities"), stored(&University::imageUrl), this);
    addWidget(image_, QStringLiteral("Upload Image"), std::nullopt);
    // Accommodation, jobs, visa support and the picture may stay empty. In a new form country,
    // destination and group are filled in already, which leaves name, city and description to
    // enter.
    for (AdminField* field : {name_, city_, country_, destination_, countryGroup_, description_})
        require(field);
    setIncompleteMessage(QStringLiteral("Please complete all required fields."));
    keepSaveEnabledWhileSaving();
    finishForm();
}

QCoro::Task<void> UniversityEditorDialog::open(QWidget* context,
                                               std::optional<records::University> university) {
    auto* dialog = new UniversityEditorDialog(std::move(university), context->window());
    co_await ui::showDialog(context, dialog);
}

// Builds the record from nothing, so a member of University that is not set here reaches the store
// with its default value, even when an existing university is edited.
records::University UniversityEditorDialog::university() const {
    records::University university;
    // Renaming an existing university leaves its identifier alone; only a new one takes the slug
    // of its name.
    university.id = given_ ? given_->id : slugify(name_->text());
    university.name = name_->text().trimmed();
    university.city = city_->text().trimmed();
    university.country = country_->text().trimmed();
    university.destination = destination_->text().trimmed();
    university.countryGroup = countryGroup_->text().trimmed();
    university.description = description_->text().trimmed();
    university.accommodation = accommodation_->text().trimmed();
    university.jobs = jobs_->text().trimmed();
    university.visaSupport = visaSupport_->text().trimmed();
    // The form has no course fields; without this copy an edit would hand the store a university
    // with no courses. They are the courses as they were when the dialog opened.
    if (given_)
        university.courses = given_->courses;
    university.imageUrl = image_->imageUrl();
    university.isPublished = published_;
    return university;
}

QCoro::Task<void> UniversityEditorDialog::upsert(VelmoraStore& store) {
    records::University entry = university();
    // Copied first, because entry is moved into the lambda within the same call and the order in
    // which arguments are evaluated is not fixed.
    const QString id = entry.id;
    // The lambda owns the snapshot, so typing after this point does not change what is written. It
    // only reads the entry and can be called again with another mode.
    return upsertCatalogEntry(id, given_ ? given_->id : QString(),
                              [&store, entry = std::move(entry)](VelmoraStore::CatalogUpsert mode) {
                                  return store.upsertUniversity(entry, mode);
                              });
}

#pragma once

#include "records/University.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

class AdminField;
class CatalogImageField;

// "Add University" or "Edit University": one catalogue university, its texts, whether students see it
// and its picture. A new university is named by the slug of its name and refused when that identifier is
// taken; an edited one keeps its identifier and its courses.
class UniversityEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit UniversityEditorDialog(std::optional<records::University> university, QWidget* parent = nullptr);

    // Shows the editor of the university (none: a new one) over context's window; completes when closed.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::University> university);

    CatalogImageField* imageField() const { return image_; }
    // The university the form describes now, as Save would hand it to the store.
    records::University university() const;

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::University> given_;
    bool published_;
    AdminField* name_ = nullptr;
    AdminField* city_ = nullptr;
    AdminField* country_ = nullptr;
    AdminField* destination_ = nullptr;
    AdminField* countryGroup_ = nullptr;
    AdminField* description_ = nullptr;
    AdminField* accommodation_ = nullptr;
    AdminField* jobs_ = nullptr;
    AdminField* visaSupport_ = nullptr;
    CatalogImageField* image_ = nullptr;
};

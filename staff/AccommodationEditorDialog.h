#pragma once

#include "records/AccommodationListing.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// STUB: replaced by its owner before the catalogue section lands.
class AccommodationEditorDialog {
public:
    // Shows the editor of the listing (none: a new one); completes when closed.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::AccommodationListing> listing);
};

#include "staff/AccommodationEditorDialog.h"

QCoro::Task<void> AccommodationEditorDialog::open(QWidget*, std::optional<records::AccommodationListing>) {
    co_return;
}

#include "staff/UniversityEditorDialog.h"

QCoro::Task<void> UniversityEditorDialog::open(QWidget*, std::optional<records::University>) {
    co_return;
}

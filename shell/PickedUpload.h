#pragma once

#include "store/DocumentUploadAssessment.h"
#include "ui/Services.h"

#include <QByteArray>

#include <optional>

// A picked file judged for an upload: by the name and size the picker reports first, so a file too large
// or of a refused kind is never read; when that passes, by its bytes (at most the limit and one byte: a
// file that grew since it was chosen still reads as too large).
struct PickedUpload {
    DocumentUploadAssessment assessment;
    // None when the file was refused before reading or could not be read.
    std::optional<QByteArray> bytes;
};

PickedUpload readPickedUpload(const ui::PickedFile& picked);

#pragma once

#include "store/VelmoraStore.h"

#include <QString>

// What a student is told about a file the upload refuses, as the tests expect it word for word.
namespace upload_sentences {
inline const QString tooLarge =
    QStringLiteral("This file is too large for the secure student upload flow. Files can be up to 12 MB.");
inline const QString blocked =
    QStringLiteral("This file type is blocked. Please upload a PDF, image, or Word document instead.");
inline const QString unsupported =
    QStringLiteral("Supported formats are PDF, PNG, JPG, JPEG, DOC, and DOCX.");
inline const QString unavailable = QString::fromUtf8(VelmoraStore::uploadUnavailableSentence);
} // namespace upload_sentences

/*
 * Converts a shared document's details between the struct and its stored map.
 */
#include "SharedDocument.h"

#include "MapReader.h"

namespace records {

// The id comes from the caller and is not looked up in the map.
SharedDocument SharedDocument::fromMap(const QString& id, const cloud::Map& data) {
    SharedDocument document;
    document.id = id;
    document.title = readText(data, "title", QStringLiteral("Document"));
    document.fileName = readText(data, "fileName");
    document.uploadedBy = readText(data, "uploadedBy");
    document.uploadedAt = readDate(data, "uploadedAt");
    return document;
}

// Leaves out the id, so whoever stores the map must keep it separately and pass it to fromMap
// again.
cloud::Map SharedDocument::toMap() const {
    return cloud::Map{
        {"title", title},
        {"fileName", fileName},
        {"uploadedBy", uploadedBy},
        {"uploadedAt", timestampValue(uploadedAt)},
    };
}

} // namespace records

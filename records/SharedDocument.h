#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A file staff shared with a student (sub-collection "staffDocuments"; the file itself is in
// storage below the student's "staff_documents/" folder). The id is the document identifier.
struct SharedDocument {
    QString id;
    QString title = QStringLiteral("Document");
    // The stored file name.
    QString fileName;
    // Display text of the sender.
    QString uploadedBy;
    QDateTime uploadedAt;

    static SharedDocument fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const SharedDocument&) const = default;
};

} // namespace records

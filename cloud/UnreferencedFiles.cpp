/*
 * Finds stored files that no document names by comparing a file listing with the names held in
 * documents. The listing is first grouped by student and folder; then each group that has files is
 * checked against the names namedFiles collects for it. The namingFields table ties the two sides
 * together, and its index also selects the group.
 */
#include "UnreferencedFiles.h"

#include "Engine.h"

#include <QSet>

#include <array>
#include <map>

namespace cloud {

namespace {

struct NamingField {
    const char* folder;
    const char* collection; // nullptr: the student document itself
    const char* field;
};
constexpr std::array<NamingField, 3> namingFields = {{
    {"documents", nullptr, "uploadedDocuments"},
    {"direct_messages", "directMessages", "attachmentFileName"},
    {"staff_documents", "staffDocuments", "fileName"},
}};

// Keeps the name both as written and trimmed, so a file stored under either form counts as named.
// Values that are not text are ignored.
void addName(QSet<QString>& names, const Value& value) {
    if (const QString* text = value.get<QString>()) {
        names.insert(*text);
        names.insert(text->trimmed());
    }
}

QSet<QString> namedFiles(DocumentRows& documents, const QString& student, const NamingField& naming) {
    QSet<QString> names;
    const Path self{QStringLiteral("students"), student};
    if (!naming.collection) {
        const DocumentSnapshot snapshot = documents.get(self);
        // The map's values are the file names; its keys are only labels. A field that is not a map
        // names nothing.
        if (const Map* uploads = snapshot.data[naming.field].get<Map>())
            for (const auto& [label, fileName] : *uploads)
                addName(names, fileName);
        return names;
    }
    const Query everything(self.child(QString::fromLatin1(naming.collection)));
    for (const DocumentSnapshot& snapshot : documents.query(everything))
        addName(names, snapshot.data[naming.field]);
    return names;
}

} // namespace

std::vector<UnreferencedFile> unreferencedFiles(DocumentRows& documents, FileRows& files,
                                                const QString& studentAddress, const QDateTime& now) {
    if (!studentAddress.isEmpty() && !Path::isValidSegment(studentAddress))
        return {};
    const QString below =
        studentAddress.isEmpty() ? QStringLiteral("students") : QStringLiteral("students/") + studentAddress;
    // The files of each student's naming folders, in the order of namingFields.
    std::map<QString, std::array<std::vector<StoredFile>, namingFields.size()>> held;
    for (StoredFile& file : files.filesBelow(below)) {
        const QStringList segments = file.path.split(u'/');
        // Splitting "students/a/documents/cv.pdf" gives four segments; a file one folder deeper
        // gives five and is skipped.
        if (segments.size() != 4 || !Path::isValidSegment(segments[1]))
            continue;
        // The table's folder names differ, so at most one entry matches and the file is moved only
        // once.
        for (std::size_t i = 0; i < namingFields.size(); ++i)
            if (segments[2] == QLatin1String(namingFields[i].folder))
                held[segments[1]][i].push_back(std::move(file));
    }

    std::vector<UnreferencedFile> found;
    // Milliseconds times 1000 gives the microseconds of storedAtMicros. A file stored exactly 60
    // seconds ago equals this limit and can be reported; a later one is skipped.
    const qint64 youngest = now.addSecs(-unreferencedFileGraceSeconds).toMSecsSinceEpoch() * 1000;
    for (const auto& [student, folders] : held) {
        for (std::size_t i = 0; i < namingFields.size(); ++i) {
            // Skipping empty groups avoids reading documents that could not change the result.
            if (folders[i].empty())
                continue;
            const QSet<QString> named = namedFiles(documents, student, namingFields[i]);
            for (const StoredFile& file : folders[i]) {
                if (named.contains(file.path.section(u'/', 3)) || file.storedAtMicros > youngest)
                    continue;
                found.push_back(UnreferencedFile{file.path, file.uploader});
            }
        }
    }
    return found;
}

} // namespace cloud

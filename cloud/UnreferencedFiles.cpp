#include "UnreferencedFiles.h"

#include "CloudError.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace cloud {

namespace {

struct NamingField {
    const char* folder;
    const char* collection; // nullptr: the student document itself
    const char* field;
};
const NamingField namingFields[] = {
    {"documents", nullptr, "uploadedDocuments"},
    {"direct_messages", "directMessages", "attachmentFileName"},
    {"staff_documents", "staffDocuments", "fileName"},
};

const NamingField* namingOf(const QString& folder) {
    for (const NamingField& naming : namingFields)
        if (folder == QLatin1String(naming.folder))
            return &naming;
    return nullptr;
}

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
                                                const QString& studentAddress, Timestamp now) {
    if (!studentAddress.isEmpty() && !Path::isValidSegment(studentAddress))
        return {};
    const QString below =
        studentAddress.isEmpty() ? QStringLiteral("students") : QStringLiteral("students/") + studentAddress;
    std::vector<StoredFile> stored;
    try {
        stored = files.filesBelow(below);
    } catch (const CloudError& error) {
        // A folder reached through a link holds nothing of the backend's.
        if (error.code() != "permission-denied")
            throw;
        return {};
    }

    // Each student's folders in the order of namingFields, each folder's files in the order of their names.
    struct Found {
        QByteArray student;
        std::ptrdiff_t folder;
        UnreferencedFile file;
    };
    std::vector<Found> found;
    const qint64 youngest = now.micros - unreferencedFileGraceSeconds * 1'000'000;
    QHash<QString, QSet<QString>> namedIn;
    for (const StoredFile& file : stored) {
        const QStringList segments = file.path.split(u'/');
        if (segments.size() != 4 || !Path::isValidSegment(segments[1]))
            continue;
        const NamingField* naming = namingOf(segments[2]);
        if (!naming || file.storedAtMicros > youngest)
            continue;
        const QString folder = segments[1] + u'/' + segments[2];
        auto named = namedIn.find(folder);
        if (named == namedIn.end())
            named = namedIn.insert(folder, namedFiles(documents, segments[1], *naming));
        if (!named->contains(segments[3]))
            found.push_back(Found{segments[1].toUtf8(), naming - std::begin(namingFields),
                                  UnreferencedFile{file.path, file.uploader}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.student, a.folder) < std::tie(b.student, b.folder);
    });
    std::vector<UnreferencedFile> all;
    all.reserve(found.size());
    for (Found& each : found)
        all.push_back(std::move(each.file));
    return all;
}

} // namespace cloud

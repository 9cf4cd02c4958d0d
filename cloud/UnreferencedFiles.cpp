#include "UnreferencedFiles.h"

#include "Documents.h"
#include "FolderFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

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

void addName(QSet<QString>& names, const Value& value) {
    if (const QString* text = value.get<QString>()) {
        names.insert(*text);
        names.insert(text->trimmed());
    }
}

QSet<QString> namedFiles(SqliteConnection& db, DocumentStore& documents, const QString& student,
                         const NamingField& naming) {
    QSet<QString> names;
    const Path self{QStringLiteral("students"), student};
    if (!naming.collection) {
        const DocumentSnapshot snapshot = documents.get(db, self);
        if (const Map* uploads = snapshot.data[naming.field].get<Map>())
            for (const auto& [label, fileName] : *uploads)
                addName(names, fileName);
        return names;
    }
    const Query everything(self.child(QString::fromLatin1(naming.collection)));
    for (const DocumentSnapshot& snapshot : documents.query(db, everything))
        addName(names, snapshot.data[naming.field]);
    return names;
}

bool isRealFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

} // namespace

std::vector<UnreferencedFile> unreferencedFiles(SqliteConnection& db, DocumentStore& documents,
                                                const QString& storageRoot, const QString& studentAddress,
                                                const QDateTime& now) {
    const QString studentsRoot = storageRoot + QStringLiteral("/students");
    if (!isRealFolder(QFileInfo(storageRoot)) || !isRealFolder(QFileInfo(studentsRoot)))
        return {};
    QStringList students;
    if (!studentAddress.isEmpty())
        students.append(studentAddress);
    else
        students = QDir(studentsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);

    std::vector<UnreferencedFile> found;
    FolderFiles stored(db, storageRoot);
    const QDateTime youngest = now.addSecs(-unreferencedFileGraceSeconds);
    for (const QString& student : students) {
        if (!Path::isValidSegment(student) || !isRealFolder(QFileInfo(studentsRoot + u'/' + student)))
            continue;
        for (const NamingField& naming : namingFields) {
            const QString folder = studentsRoot + u'/' + student + u'/' + QString::fromLatin1(naming.folder);
            if (!isRealFolder(QFileInfo(folder)))
                continue;
            const QFileInfoList files = QDir(folder).entryInfoList(
                QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
            if (files.isEmpty())
                continue;
            const QSet<QString> named = namedFiles(db, documents, student, naming);
            for (const QFileInfo& file : files) {
                if (named.contains(file.fileName()) || file.lastModified() > youngest)
                    continue;
                const QString path = QStringLiteral("students/") + student + u'/' +
                                     QString::fromLatin1(naming.folder) + u'/' + file.fileName();
                const std::optional<StoredFile> kept = stored.file(path);
                found.push_back(UnreferencedFile{path, kept ? kept->uploader : QString()});
            }
        }
    }
    return found;
}

} // namespace cloud

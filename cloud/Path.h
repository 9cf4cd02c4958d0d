#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace cloud {

// A path of a collection ("students", "students/<id>/directMessages") or of a document
// ("students/<id>"), held as separate segments. A segment that is empty, "." or "..", or holds
// "/", "\" or a control character, is refused with CloudError "invalid-argument", so no outside text
// can reach another collection or leave the storage folder.
class Path {
public:
    Path() = default;
    Path(std::initializer_list<QString> segments);
    explicit Path(QStringList segments);

    const QStringList& segments() const { return segments_; }
    bool isDocument() const { return !segments_.isEmpty() && segments_.size() % 2 == 0; }
    bool isCollection() const { return segments_.size() % 2 == 1; }
    // The last segment: the document identifier or the collection name.
    const QString& last() const { return segments_.last(); }
    // The collection a document lies in; the document a sub-collection belongs to.
    Path parent() const;
    Path child(const QString& segment) const;
    QString text() const { return segments_.join('/'); }

    bool operator==(const Path&) const = default;

    static bool isValidSegment(const QString& segment);

private:
    QStringList segments_;
};

// The checked forms, for the calls that need one kind: they throw "invalid-argument" otherwise.
Path documentPath(const Path& path);
Path collectionPath(const Path& path);

} // namespace cloud

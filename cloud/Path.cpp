/*
 * Checks the segments of a path wherever one is built from a list. The initializer-list
 * constructor hands over to the QStringList one, so parent and child, which build a new Path, run
 * the same check.
 */
#include "Path.h"

#include "CloudError.h"

namespace cloud {

bool Path::isValidSegment(const QString& segment) {
    if (segment.isEmpty() || segment == "." || segment == "..")
        return false;
    for (QChar c : segment)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

Path::Path(std::initializer_list<QString> segments) : Path(QStringList(segments)) {}

Path::Path(QStringList segments) : segments_(std::move(segments)) {
    for (const QString& segment : segments_)
        if (!isValidSegment(segment))
            throw CloudError("invalid-argument", QStringLiteral("A path segment is empty or holds a character "
                                                                "that is not allowed."));
}

// The parent of a one-segment path is the empty path, and the empty path is its own parent.
Path Path::parent() const {
    QStringList up = segments_;
    if (!up.isEmpty())
        up.removeLast();
    return Path(std::move(up));
}

Path Path::child(const QString& segment) const {
    return Path(segments_ + QStringList{segment});
}

// The empty path is refused here although zero is even, because isDocument asks for at least one
// segment.
Path documentPath(const Path& path) {
    if (!path.isDocument())
        throw CloudError("invalid-argument", QStringLiteral("A document path needs an even number of segments."));
    return path;
}

Path collectionPath(const Path& path) {
    if (!path.isCollection())
        throw CloudError("invalid-argument", QStringLiteral("A collection path needs an odd number of segments."));
    return path;
}

} // namespace cloud

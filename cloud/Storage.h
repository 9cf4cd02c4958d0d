#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace cloud {

// File storage. A storage path is text with "/" between segments ("students/<email>/documents/cv.pdf");
// every segment passes the same checks as document paths. Every call is checked against the sign-in it
// was made under, runs in order with the document writes, and resumes its caller from the event loop.
class Storage {
public:
    virtual ~Storage() = default;

    virtual QCoro::Task<void> put(QString path, QByteArray bytes) = 0;
    // An address the stored file can be fetched from; "not-found" when there is none.
    virtual QCoro::Task<QUrl> downloadUrl(QString path) = 0;
    virtual QCoro::Task<void> remove(QString path) = 0;
    // Deletes the folder at the path with everything below it; a folder that is not there is no error.
    virtual QCoro::Task<void> removeFolder(QString path) = 0;

    // The folder of this machine that holds the stored files, when they are kept on it: the download
    // addresses then lie below it.
    virtual std::optional<QString> localRoot() const = 0;
};

} // namespace cloud

#pragma once

#include <QAbstractHttpServer>

namespace server {

class WorkerPool;

// The download route of the stored files: GET /files/<the storage path, each segment percent-encoded>
// ?token=<the file's download token>, as ConnectionSession's download addresses give it. The token is
// all it asks: no session, since it is made new whenever the file is stored. A wrong or missing token,
// a path the storage core refuses and a missing file all get the same 404. The file goes whole (a Range
// is answered with the whole file) and is saved, never rendered, but for the pictures a browser shows
// without running anything. Other methods: 405. The file is read on a worker of the pool, never on the
// event loop's thread, and a bounded number of files are held at once.
class DownloadRoute : public QAbstractHttpServer {
public:
    // Files read or still being written to their sockets, at most; beyond them a download gets a 503.
    static constexpr int maximumDownloadsAtOnce = 16;
    // The request line and headers of a download; a larger request gets a 431.
    static constexpr qsizetype maximumHeaderBytes = 16 * 1024;

    DownloadRoute(WorkerPool& pool, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    WorkerPool& pool_;
    int downloads_ = 0;
};

} // namespace server

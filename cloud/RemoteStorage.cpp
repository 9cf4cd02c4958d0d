#include "RemoteStorage.h"

#include "RemoteConnection.h"

#include <vector>

namespace cloud {

namespace {
constexpr CallKind files = CallKind::Documents;
}

QCoro::Task<void> RemoteStorage::put(QString path, QByteArray bytes) {
    // The calls start as they are made, so the begin, the chunks and the end go out one after another.
    std::vector<QCoro::Task<void>> steps;
    steps.push_back(connection_.call<void>(Operation::BeginPut, UploadStart{path, bytes.size()}, files));
    for (qsizetype at = 0; at < bytes.size(); at += maximumChunkBytes)
        steps.push_back(connection_.sendChunk(bytes.mid(at, maximumChunkBytes)));
    steps.push_back(connection_.call<void>(Operation::EndPut, std::monostate{}, files));
    // Every step is awaited; the first refusal is the put's (the later ones follow from it).
    std::exception_ptr refused;
    for (QCoro::Task<void>& step : steps) {
        try {
            co_await std::move(step);
        } catch (...) {
            if (!refused)
                refused = std::current_exception();
        }
    }
    if (refused)
        std::rethrow_exception(refused);
}

QCoro::Task<QUrl> RemoteStorage::downloadUrl(QString path) {
    co_return co_await connection_.call<QUrl>(Operation::DownloadUrl, path, files);
}

QCoro::Task<void> RemoteStorage::remove(QString path) {
    co_await connection_.call<void>(Operation::RemoveFile, path, files);
}

QCoro::Task<void> RemoteStorage::removeFolder(QString path) {
    co_await connection_.call<void>(Operation::RemoveFolder, path, files);
}

} // namespace cloud

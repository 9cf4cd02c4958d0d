/*
 * Holds the replaceable desktop calls in one shared Services object and guards what may be opened.
 * openUrl, pickFile and copyToClipboard look up Services::current() at each call, so a
 * ScopedServices in force redirects them, and a function left unset there counts as a refusal, a
 * cancelled choice or no action. openUrl asks mayOpenUrl before it reaches the opener.
 */
#include "Services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace ui {

// The reader keeps a copy of the path and opens the file only when called, so it can fail, or
// return more than size says, if the file changed meanwhile.
PickedFile pickedFileAt(const QString& path) {
    const QFileInfo info(path);
    return PickedFile{info.fileName(), info.size(), [path](qint64 limit) -> std::optional<QByteArray> {
                          QFile file(path);
                          if (!file.open(QIODevice::ReadOnly))
                              return std::nullopt;
                          // With a limit of 1000 a 5000-byte file yields 1001 bytes, enough for
                          // the caller to see that it is too large.
                          QByteArray bytes = file.read(limit + 1);
                          if (file.error() != QFileDevice::NoError)
                              return std::nullopt;
                          return bytes;
                      }};
}

Services Services::desktop() {
    // storageRoot is not set here, so mayOpenUrl refuses local files until someone sets it.
    Services services;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.pickFile = [](QWidget* parent, const QString& caption,
                           const QString& filter) -> std::optional<PickedFile> {
        const QString path = QFileDialog::getOpenFileName(parent, caption, QString(), filter);
        if (path.isEmpty())
            return std::nullopt;
        return pickedFileAt(path);
    };
    services.setClipboardText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return services;
}

Services& Services::current() {
    static Services services = desktop();
    return services;
}

// Nested scopes must end in reverse order, since each puts back what it found.
ScopedServices::ScopedServices(Services services)
    : previous_(std::exchange(Services::current(), std::move(services))) {}

ScopedServices::~ScopedServices() {
    Services::current() = std::move(previous_);
}

namespace {

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

bool isWebAddress(const QString& address) {
    return isWebUrl(QUrl(address.trimmed()));
}

QString webAddressOrNothing(const QString& address) {
    return isWebAddress(address) ? address.trimmed() : QString();
}

bool mayOpenUrl(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (isWebUrl(url))
        return true;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("otpauth"))
        return true;
    if (scheme != QLatin1String("file") || !url.isLocalFile())
        return false;
    const QString root = Services::current().storageRoot;
    if (root.isEmpty())
        return false;
    // Canonical paths have links and .. resolved and are empty for what does not exist, so the
    // comparison below is between real locations.
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    const QString folder = QFileInfo(root).canonicalFilePath();
    // The slash keeps out a sibling: with /data/files as the folder, /data/files-old/a.pdf starts
    // with the folder's name but not with the name and a slash.
    return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

bool openUrl(const QUrl& url) {
    const auto& opener = Services::current().openUrl;
    return mayOpenUrl(url) && opener && opener(url);
}

std::optional<PickedFile> pickFile(QWidget* parent, const QString& caption, const QString& filter) {
    const auto& picker = Services::current().pickFile;
    return picker ? picker(parent, caption, filter) : std::nullopt;
}

void copyToClipboard(const QString& text) {
    if (const auto& clipboard = Services::current().setClipboardText)
        clipboard(text);
}

} // namespace ui

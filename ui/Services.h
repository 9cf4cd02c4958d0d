#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

// A file the user chose: its name and size as the file system reports them, before anything is read, so
// that a file too large can be refused unread.
struct PickedFile {
    // Without its folder.
    QString name;
    qint64 size = 0;
    // Reads the file, at most limit + 1 bytes (a file that grew past the limit still reads as too
    // large); none when it cannot be read.
    std::function<std::optional<QByteArray>(qint64 limit)> read;
};

// The file at path as the desktop's picker hands it over (its name, its size now, and a reader).
PickedFile pickedFileAt(const QString& path);

// What the screens ask of the desktop, replaceable for tests.
struct Services {
    // Opens an address in the system's handler; answers whether it did.
    std::function<bool(const QUrl&)> openUrl;
    // Lets the user choose one file (filter as for a file dialog; empty: any file); none when cancelled.
    std::function<std::optional<PickedFile>(QWidget* parent, const QString& caption, const QString& filter)>
        pickFile;
    std::function<void(const QString&)> setClipboardText;
    // Local files may be opened only from inside this folder (the data folder's stored files).
    QString storageRoot;

    // The desktop's own implementations.
    static Services desktop();
    static Services& current();
};

// Replaces the current services for a scope (tests).
class ScopedServices {
public:
    explicit ScopedServices(Services services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services previous_;
};

// Whether the text is a web address: http or https with a host. Addresses that people type or that records
// carry (course pages, meeting links, set-up pages) are opened only when they are.
bool isWebAddress(const QString& address);
// The address, trimmed, when it is a web address; otherwise empty, which no opener accepts.
QString webAddressOrNothing(const QString& address);
// Whether the address may be opened: web addresses, authenticator set-up addresses, and files inside
// the storage folder. Anything else (other schemes, files elsewhere, "..") is refused.
bool mayOpenUrl(const QUrl& url);
// Opens the address through the current opener when it may be opened; false otherwise or when the opener
// did not open it.
bool openUrl(const QUrl& url);
void copyToClipboard(const QString& text);
// Asks the current picker for one file; none when cancelled or when there is no picker.
std::optional<PickedFile> pickFile(QWidget* parent, const QString& caption, const QString& filter = {});

} // namespace ui

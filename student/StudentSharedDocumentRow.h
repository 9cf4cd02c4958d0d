#pragma once

#include "records/SharedDocument.h"
#include "ui/Theme.h"

#include <QCoro/QCoroTask>

#include <QUrl>

#include <optional>

class DocumentIconSquare;
class QGridLayout;
class VelmoraStore;
namespace ui {
class Button;
class ElidedLabel;
} // namespace ui

// One document staff shared with a student: its icon, title, file name and sender, and a download control
// that asks the store for the file's address when the row is made and again only when it is given a
// document of another file name; below narrowWidth the control sits under the texts. Rows in a list
// stand spacingBelow apart. Both workspaces show it.
class StudentSharedDocumentRow : public ui::GradientFrame {
    Q_OBJECT
public:
    static constexpr int spacingBelow = 10;
    static inline const QString notReadyMessage = QStringLiteral(
        "This shared document is not ready for direct download yet. Velmora may still be syncing file "
        "storage for this record.");

    // What the download control offers: the address is being asked for (none known yet), there is none,
    // or there is one.
    enum class DownloadState { loading, unavailable, ready };

    StudentSharedDocumentRow(VelmoraStore& store, QString studentEmail, records::SharedDocument document,
                             QWidget* parent = nullptr);

    // Shows the document; a known address stays usable unless the file name changes, which asks anew.
    void setDocument(records::SharedDocument document);
    const records::SharedDocument& document() const { return document_; }

    DownloadState downloadState() const;
    // The download control shown now: an ExternalResourceButton with an address, else an
    // UnavailableActionButton.
    ui::Button* downloadButton() const { return control_; }

    // Below this width the control goes under the texts, so they keep their room.
    static constexpr int narrowWidth = 520;
    bool isNarrow() const { return narrow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControl();
    void startAddressRequest();
    QCoro::Task<void> requestAddress();
    void showDownloadControl();

    VelmoraStore& store_;
    QString email_;
    records::SharedDocument document_;
    std::optional<QUrl> address_;
    bool requesting_ = false;
    // Only the newest request may set the address.
    quint64 request_ = 0;

    DocumentIconSquare* icon_ = nullptr;
    ui::ElidedLabel* title_ = nullptr;
    ui::ElidedLabel* detail_ = nullptr;
    QGridLayout* row_ = nullptr;
    bool narrow_ = false;
    ui::Button* control_ = nullptr;
};

#pragma once

#include "ui/Dialog.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QPushButton;
class VelmoraStore;
namespace ui {
class ElidedLabel;
class TextField;
} // namespace ui

// "Upload document to student": one file, chosen through the file picker and checked as the student's
// own uploads are (its size before a byte is read), shared with the student under a title. A refused
// file never replaces an accepted one; a failed upload says why and keeps the file and the title for
// another try.
class StaffUploadDocumentDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 420;

    StaffUploadDocumentDialog(QString studentEmail, QWidget* parent);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);

    ui::TextField* titleField() const { return title_; }
    // The chosen file's name, or "No file selected yet", cut with an ellipsis.
    ui::ElidedLabel* fileLabel() const { return file_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* uploadButton() const { return upload_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isUploading() const { return uploading_; }
    const std::optional<QString>& chosenFileName() const { return fileName_; }

private:
    void chooseFile();
    void setUploading(bool uploading);
    QCoro::Task<void> upload();

    VelmoraStore* store_ = nullptr;
    QString studentEmail_;
    ui::TextField* title_ = nullptr;
    ui::ElidedLabel* file_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* upload_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::optional<QString> fileName_;
    std::optional<QByteArray> bytes_;
    bool uploading_ = false;
};

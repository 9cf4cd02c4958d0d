#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
namespace ui {
class Button;
class Dialog;
} // namespace ui

// The picture of a catalogue entry in its editor: "Upload Image", followed by "Image ready" once the
// entry has a picture address. A chosen file is uploaded at once, into the store's folder of that kind of
// entry; the address is the entry's only when the editor saves. A file larger than a picture may be is
// refused unread, and a failed upload keeps the address there was, each with a message.
class CatalogImageField : public QWidget {
    Q_OBJECT
public:
    // folder: "universities" or "accommodations"; editor: the dialog the field lies in.
    CatalogImageField(QString folder, QString imageUrl, ui::Dialog* editor, QWidget* parent = nullptr);

    // Shown to the user for a file over the limit.
    static QString tooLargeSentence();

    QString imageUrl() const { return imageUrl_; }
    ui::Button* uploadButton() const { return upload_; }
    QLabel* readyLabel() const { return ready_; }

private:
    QCoro::Task<void> pickImage();
    void setImageUrl(const QString& address);

    QString folder_;
    QString imageUrl_;
    QPointer<ui::Dialog> editor_;
    ui::Button* upload_ = nullptr;
    QLabel* ready_ = nullptr;
};

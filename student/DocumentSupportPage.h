#pragma once

#include "records/OrderedMap.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QWidget>

class AdaptiveWrapGrid;
class HeroSummary;
class QVBoxLayout;
class StudentSharedDocumentRow;
class VelmoraStore;

// The Documents tab: the seven documents an application needs, each uploaded once through the file
// picker after the upload checks; how the system read each uploaded file; and the documents staff shared
// with the student. It refreshes in place whenever the store notifies.
class DocumentSupportPage : public QWidget {
    Q_OBJECT
public:
    struct StudentDocument {
        QString label;
        QString hint;
    };
    // In the order the page lists them.
    static const QList<StudentDocument>& requiredDocuments();

    explicit DocumentSupportPage(QString email, QWidget* parent = nullptr);

    HeroSummary* hero() const { return hero_; }
    QList<StudentSharedDocumentRow*> sharedRows() const { return sharedRows_; }
    // The "Smart document intake" card (hidden while nothing is uploaded) and its tiles, in map order.
    QWidget* intakeCard() const { return intakeCard_; }
    QList<QWidget*> intakeTiles() const;
    // The tile of a required document, by its label.
    QWidget* requiredTile(const QString& label) const;
    bool isUploading(const QString& label) const { return uploading_.contains(label); }

private:
    class RequiredTile;

    void refresh();
    void refreshHero(int uploaded);
    void refreshSharedRows();
    void refreshIntake(const records::OrderedMap<QString>& uploads);
    void refreshRequiredTiles();
    void startUpload(const QString& label);
    QCoro::Task<void> pickDocument(QString label);
    // Opens the student's own stored file of a label in the desktop's handler, with button busy meanwhile.
    QCoro::Task<void> openDocument(QString label, QWidget* button);

    QString email_;
    VelmoraStore* store_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    HeroSummary* hero_ = nullptr;
    QVBoxLayout* sharedList_ = nullptr;
    QWidget* sharedEmpty_ = nullptr;
    QList<StudentSharedDocumentRow*> sharedRows_;
    QWidget* intakeCard_ = nullptr;
    QVBoxLayout* intakeBody_ = nullptr;
    AdaptiveWrapGrid* intakeGrid_ = nullptr;
    records::OrderedMap<QString> intakeShown_;
    QList<RequiredTile*> requiredTiles_;
    // Labels whose upload runs now.
    QSet<QString> uploading_;
};

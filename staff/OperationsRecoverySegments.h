#pragma once

#include "records/PlatformBackupRecord.h"
#include "staff/OperationsSegment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

class ActionItem;
class DetailBullet;
class QLabel;
class RecordRowList;
namespace ui {
class Button;
}

// The console's "Playbooks" segment: the built-in staff playbooks as cards.
class OperationsPlaybooksSegment : public OperationsSegment {
    Q_OBJECT
public:
    static constexpr int cardWidth = 320;

    explicit OperationsPlaybooksSegment(QWidget* parent = nullptr);
    void refresh(const VelmoraStore&) override {}

    const QList<QWidget*>& cards() const { return cards_; }

private:
    QList<QWidget*> cards_;
};

// The lines of the "Access and continuity status" and "Platform readiness notes" cards.
QStringList continuityStatusLines(const VelmoraStore& store);
QStringList platformReadinessLines(const VelmoraStore& store);

// The console's "Recovery" segment: admin access and privacy handling, readiness notes, the newest
// backups with their downloads, the recovery checklist, and the continuity snapshot and checklist
// exports, which the desktop puts on the clipboard.
class OperationsRecoverySegment : public OperationsSegment {
    Q_OBJECT
public:
    static constexpr int shownBackups = 8;
    static constexpr int cardWidth = 320;

    explicit OperationsRecoverySegment(QWidget* parent = nullptr);
    void refresh(const VelmoraStore& store) override;

    // "Runtime services", only for the main administrator.
    ui::Button* runtimeServicesButton() const { return runtime_; }
    ui::Button* snapshotButton() const { return snapshot_; }
    ui::Button* checklistButton() const { return checklist_; }
    const QList<DetailBullet*>& statusLines() const { return status_; }
    const QList<DetailBullet*>& readinessLines() const { return readiness_; }
    RecordRowList* backupList() const { return backups_; }
    QLabel* backupEmptyText() const { return backupsEmpty_; }
    const QList<ActionItem*>& checklistItems() const { return checklistItems_; }

Q_SIGNALS:
    void runtimeServicesRequested();

private:
    QCoro::Task<void> downloadSnapshot();
    void copyChecklist();
    QCoro::Task<void> downloadBackup(QString filePath);

    ui::Button* runtime_ = nullptr;
    ui::Button* snapshot_ = nullptr;
    ui::Button* checklist_ = nullptr;
    QList<DetailBullet*> status_;
    QList<DetailBullet*> readiness_;
    RecordRowList* backups_ = nullptr;
    QLabel* backupsEmpty_ = nullptr;
    QList<records::PlatformBackupRecord> shownBackups_;
    QList<ActionItem*> checklistItems_;
};

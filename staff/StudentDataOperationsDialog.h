#pragma once

#include "ui/Dialog.h"

#include <QDateTime>

class QScrollArea;
class QTextEdit;
class VelmoraStore;

namespace ui {
class Button;
}

// A student's data-rights work: the stored data as JSON, its export and copy, review records, deletion.
// It follows the store while open and closes once the student is no longer loaded.
class StudentDataOperationsDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr double preferredWidth = 720;

    StudentDataOperationsDialog(QString studentEmail, QString studentName, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);

    // "velmora-student-data-<slug of the address>-<year-month-day of at>.json".
    static QString exportFileName(const QString& studentEmail, const QDateTime& at);

    // The read-only box that shows the export text.
    QTextEdit* exportBox() const { return exportBox_; }

private:
    void refresh();
    void fitWindow();
    // Runs an action's operation so that its failure reaches the error capture.
    void run(QCoro::Task<void> task, const QString& title);
    QString actorEmail() const;
    QString actorName() const;
    // Still open over a window that shows it: a message or a close may follow an await.
    bool stillShown() const;

    QCoro::Task<void> downloadExport();
    QCoro::Task<void> createAnonymisationTask();
    QCoro::Task<void> logDeletionIncident();
    QCoro::Task<void> deleteStudentRecord();

    QString studentEmail_;
    QString studentName_;
    VelmoraStore* store_ = nullptr;
    QString exportText_;
    // While the deletion runs, the student leaving the store is its outcome, not a reason to close.
    bool deleting_ = false;
    QScrollArea* scroll_ = nullptr;
    QTextEdit* exportBox_ = nullptr;
    ui::Button* download_ = nullptr;
    ui::Button* task_ = nullptr;
    ui::Button* incident_ = nullptr;
    ui::Button* delete_ = nullptr;
};

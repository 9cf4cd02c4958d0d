#pragma once

#include "records/ConsultationRecord.h"
#include "records/StudentApplicationCase.h"
#include "records/StudentRecord.h"

#include <QList>
#include <QString>

#include <optional>

// One task row of the student workspace (the start-here card, the profile's workflow list). The icon
// is named as in the bundled Material Icons font (outlined style). The action key names the workspace
// tab its button opens: "profile", "explore", "documents", "consultation" or "community"; a task
// without a button has neither label nor key.
class StudentSetupTask {
public:
    StudentSetupTask(QString title, QString description, bool done, QString iconName,
                     std::optional<QString> actionLabel = std::nullopt,
                     std::optional<QString> actionKey = std::nullopt)
        : title_(std::move(title))
        , description_(std::move(description))
        , done_(done)
        , iconName_(std::move(iconName))
        , actionLabel_(std::move(actionLabel))
        , actionKey_(std::move(actionKey)) {}

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    bool done() const { return done_; }
    const QString& iconName() const { return iconName_; }
    const std::optional<QString>& actionLabel() const { return actionLabel_; }
    const std::optional<QString>& actionKey() const { return actionKey_; }

    bool operator==(const StudentSetupTask&) const = default;

private:
    QString title_;
    QString description_;
    bool done_;
    QString iconName_;
    std::optional<QString> actionLabel_;
    std::optional<QString> actionKey_;
};

// The five start-here tasks of the home tab, always in the same order, from the student and the
// student's consultations.
QList<StudentSetupTask> buildStudentSetupTasks(const records::StudentRecord& student,
                                               const QList<records::ConsultationRecord>& consultations);

// The profile page's workflow tasks (no buttons): "Create your first application case" when there are
// no cases, else the checklist, offer and CAS/visa tasks; always "Prepare for arrival support" last.
QList<StudentSetupTask> buildStudentWorkflowTasks(const records::StudentRecord& student,
                                                  const QList<records::StudentApplicationCase>& cases);

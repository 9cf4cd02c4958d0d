#pragma once

#include "ui/Icon.h"

#include <QString>

#include <optional>

// One task row of the student workspace (the start-here card, the profile's workflow list). The action
// key names the workspace tab its button opens: "profile", "explore", "documents", "consultation" or
// "community"; a task without a button has neither label nor key.
class StudentSetupTask {
public:
    StudentSetupTask(QString title, QString description, bool done, ui::Icon icon,
                     std::optional<QString> actionLabel = std::nullopt,
                     std::optional<QString> actionKey = std::nullopt)
        : title_(std::move(title))
        , description_(std::move(description))
        , done_(done)
        , icon_(icon)
        , actionLabel_(std::move(actionLabel))
        , actionKey_(std::move(actionKey)) {}

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    bool done() const { return done_; }
    ui::Icon icon() const { return icon_; }
    const std::optional<QString>& actionLabel() const { return actionLabel_; }
    const std::optional<QString>& actionKey() const { return actionKey_; }

    bool operator==(const StudentSetupTask&) const = default;

private:
    QString title_;
    QString description_;
    bool done_;
    ui::Icon icon_;
    std::optional<QString> actionLabel_;
    std::optional<QString> actionKey_;
};

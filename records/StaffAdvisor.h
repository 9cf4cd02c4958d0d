#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace records {

// A staff member as routing and the screens see one; read from "staff", whose documents the presence
// and profile operations compose, so it has no map form of its own.
struct StaffAdvisor {
    QString email;
    QString name;
    QString specialty = QStringLiteral("Admissions");
    // Takes new cases.
    bool isAvailable = true;
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt;
    // Last round-robin assignment.
    std::optional<QDateTime> lastAssignedAt;

    static StaffAdvisor fromMap(const QString& id, const cloud::Map& data);
    bool operator==(const StaffAdvisor&) const = default;
};

} // namespace records

#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace records {

// A support request; one document of "supportCases".
struct SupportCase {
    QString id;
    QString studentEmail;
    QString studentName;
    QString category = QStringLiteral("Admissions");
    QString summary;
    QString assignedStaffName;
    // Empty for a shared staff-chat request.
    QString assignedStaffEmail;
    QString status = QStringLiteral("Open");
    QDateTime createdAt;
    std::optional<QDateTime> targetResponseAt;
    std::optional<QDateTime> updatedAt;
    QString resolutionNote;

    static SupportCase fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    // A change of outcome: the three given values replace the old ones, everything else is kept.
    SupportCase copyWith(const QString& resolutionNote, const QString& status,
                         const std::optional<QDateTime>& updatedAt) const;
    bool operator==(const SupportCase&) const = default;
};

} // namespace records

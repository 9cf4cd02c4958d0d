#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A friend referred by a student. Written by tools outside the application, so it is only read and
// keeps no identifier.
struct ReferralRecord {
    QString referrerEmail;
    QString friendName;
    QString friendEmail;
    QString friendPhone;
    QString studyInterest;
    QString status = QStringLiteral("New");
    QDateTime createdAt;
    QString notes;
    // The lead the referral became.
    QString convertedLeadId;

    static ReferralRecord fromMap(const cloud::Map& data);
    bool operator==(const ReferralRecord&) const = default;
};

} // namespace records

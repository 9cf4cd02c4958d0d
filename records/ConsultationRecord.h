#pragma once

#include "cloud/Value.h"

#include <QString>

namespace records {

// A booked consultation. The booking operation composes its "consultations" document, so the record
// has no map form; the consultation loaders read documents with fromMap.
struct ConsultationRecord {
    QString id;
    QString studentEmail;
    QString studentName;
    QString topic;
    // The display label of the booked slot.
    QString timeSlot;
    QString notes;
    QString status = QStringLiteral("Scheduled");

    static ConsultationRecord fromMap(const QString& id, const cloud::Map& data);
    bool operator==(const ConsultationRecord&) const = default;
};

} // namespace records

#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// One weekly consultation slot.
struct ConsultationSlotDefinition {
    QString id;
    // Shown to users, e.g. "Monday, 10:00 AM".
    QString label;
    bool isAvailable = true;

    static ConsultationSlotDefinition fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // A slot with a blank label is not offered anywhere.
    bool isUsable() const { return !label.trimmed().isEmpty(); }
    bool isOpen() const { return isUsable() && isAvailable; }

    bool operator==(const ConsultationSlotDefinition&) const = default;
};

// The built-in weekly slots, all available. Their identifiers are fixed data and differ from what
// consultationSlotIdFromLabel derives from the same labels.
QList<ConsultationSlotDefinition> defaultConsultationSlots();

// The identifier of a slot label: lower-case letters and digits joined by single "-"; a label
// without any gives "slot-" and the current microseconds.
QString consultationSlotIdFromLabel(const QString& label);

// One advisor's weekly calendar.
struct StaffConsultationAvailability {
    // As stored: not trimmed or lower-cased.
    QString staffEmail;
    QString staffName;
    QList<ConsultationSlotDefinition> slots = defaultConsultationSlots();

    static StaffConsultationAvailability fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const StaffConsultationAvailability&) const = default;
};

// The consultation offer (document publicConfig/consultationAvailability).
struct ConsultationAvailabilityConfig {
    // The global slots. Never empty after a read.
    QList<ConsultationSlotDefinition> slots = defaultConsultationSlots();
    QList<StaffConsultationAvailability> staffCalendars;
    QString guidanceNote;
    std::optional<QDateTime> lastUpdated;

    static ConsultationAvailabilityConfig fromMap(const cloud::Map& data);
    // Also writes the labels on offer now, and the server time as the update time.
    cloud::Map toMap() const;

    // The labels a student may be offered: per calendar its open slots with the advisor's name, or
    // the open global slots when there is no calendar. Duplicates stay.
    QStringList availableSlots() const;

    bool operator==(const ConsultationAvailabilityConfig&) const = default;
};

} // namespace records

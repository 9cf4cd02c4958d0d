/*
 * Reads and writes the consultation offer and works out which slot labels can be booked. Stored
 * slot maps become definitions, those with a blank label are dropped, and the rest fill the
 * advisor calendars and the global list, with the built-in slots standing in when nothing usable
 * is found. Writing also stores the labels on offer under "availableSlots", the key that reading
 * falls back to when a document has no usable slot maps.
 */
#include "ConsultationAvailabilityConfig.h"

#include "MapReader.h"

#include "cloud/Clock.h"
#include "cloud/ContentChecks.h"

#include <QRegularExpression>

namespace records {

namespace {

// The usable slots of a list of slot maps, in stored order; entries that are not maps are skipped.
QList<ConsultationSlotDefinition> readUsableSlots(const cloud::Map& data) {
    QList<ConsultationSlotDefinition> usable;
    for (const cloud::Map& entry : readMapEntries(data, "slots")) {
        ConsultationSlotDefinition slot = ConsultationSlotDefinition::fromMap(entry);
        // The test is isUsable and not isOpen, so a labelled slot that is switched off stays in
        // the list and survives a read followed by a write.
        if (slot.isUsable())
            usable << slot;
    }
    return usable;
}

cloud::List slotMaps(const QList<ConsultationSlotDefinition>& slots) {
    cloud::List list;
    for (const ConsultationSlotDefinition& slot : slots)
        list.emplace_back(slot.toMap());
    return list;
}

} // namespace

ConsultationSlotDefinition ConsultationSlotDefinition::fromMap(const cloud::Map& data) {
    ConsultationSlotDefinition slot;
    slot.label = readText(data, "label");
    const QString id = readText(data, "id").trimmed();
    // A stored id wins over a derived one, which keeps it stable when the label is edited. Only a
    // blank id is replaced.
    slot.id = id.isEmpty() ? consultationSlotIdFromLabel(slot.label) : id;
    slot.isAvailable = readBool(data, "isAvailable", true);
    return slot;
}

cloud::Map ConsultationSlotDefinition::toMap() const {
    return cloud::Map{{"id", id}, {"label", label}, {"isAvailable", isAvailable}};
}

QList<ConsultationSlotDefinition> defaultConsultationSlots() {
    QList<ConsultationSlotDefinition> slots;
    for (const cloud::BuiltInConsultationSlot& slot : cloud::builtInConsultationSlots())
        slots << ConsultationSlotDefinition{QString::fromUtf8(slot.id), QString::fromUtf8(slot.label), true};
    return slots;
}

// "Monday, 10:00 AM" becomes "monday-10-00-am". Lower-casing has to come before the replacement,
// since the pattern would turn capitals into dashes. Letters outside a to z count as separators
// too.
QString consultationSlotIdFromLabel(const QString& label) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression dashes(QStringLiteral("-+"));
    QString id =
        label.trimmed().toLower().replace(others, QStringLiteral("-")).replace(dashes, QStringLiteral("-"));
    // Runs of dashes are already collapsed, so at most one is left at each end and removing a
    // single character is enough: "(Evening)" gives "-evening-" and then "evening".
    if (id.startsWith('-'))
        id.remove(0, 1);
    if (id.endsWith('-'))
        id.chop(1);
    return id.isEmpty() ? cloud::Ids::microsId(QStringLiteral("slot")) : id;
}

StaffConsultationAvailability StaffConsultationAvailability::fromMap(const cloud::Map& data) {
    StaffConsultationAvailability calendar;
    const QList<ConsultationSlotDefinition> stored = readUsableSlots(data);
    calendar.staffEmail = readText(data, "staffEmail");
    calendar.staffName = readText(data, "staffName");
    // With no usable stored slot the built-in ones from the member initialiser remain. To offer
    // none for an advisor, keep the slots and mark them unavailable.
    if (!stored.isEmpty())
        calendar.slots = stored;
    return calendar;
}

cloud::Map StaffConsultationAvailability::toMap() const {
    return cloud::Map{{"staffEmail", staffEmail}, {"staffName", staffName}, {"slots", slotMaps(slots)}};
}

ConsultationAvailabilityConfig ConsultationAvailabilityConfig::fromMap(const cloud::Map& data) {
    const QList<ConsultationSlotDefinition> stored = readUsableSlots(data);

    // The older form of the document lists labels only.
    QList<ConsultationSlotDefinition> fromLabels;
    // Entries that are not text are skipped. Each label found becomes an available slot with a
    // derived id, as this form holds neither ids nor flags.
    for (const cloud::Value& entry : readList(data, "availableSlots"))
        if (const QString* label = entry.get<QString>())
            fromLabels << ConsultationSlotDefinition{consultationSlotIdFromLabel(*label), *label, true};

    ConsultationAvailabilityConfig config;
    for (const cloud::Map& entry : readMapEntries(data, "staffCalendars")) {
        StaffConsultationAvailability calendar = StaffConsultationAvailability::fromMap(entry);
        // A calendar with a blank email is dropped, and its slots with it. The check trims, but
        // the email is kept as stored.
        if (!calendar.staffEmail.trimmed().isEmpty())
            config.staffCalendars << calendar;
    }
    // Slot maps take precedence over plain labels, and the built-in slots remain if both lists are
    // empty.
    if (!stored.isEmpty())
        config.slots = stored;
    else if (!fromLabels.isEmpty())
        config.slots = fromLabels;
    config.guidanceNote = readText(data, "guidanceNote");
    config.lastUpdated = readOptionalDate(data, "lastUpdated");
    return config;
}

cloud::Map ConsultationAvailabilityConfig::toMap() const {
    cloud::List calendars;
    for (const StaffConsultationAvailability& calendar : staffCalendars)
        calendars.emplace_back(calendar.toMap());
    return cloud::Map{
        {"slots", slotMaps(slots)},
        {"staffCalendars", std::move(calendars)},
        {"availableSlots", textList(availableSlots())},
        {"guidanceNote", guidanceNote},
        {"lastUpdated", cloud::ServerTimestamp{}},
    };
}

QStringList ConsultationAvailabilityConfig::availableSlots() const {
    QStringList labels;
    // A single calendar is enough to leave the global slots out, even if all its slots are closed;
    // the result is then an empty list.
    if (!staffCalendars.isEmpty()) {
        for (const StaffConsultationAvailability& calendar : staffCalendars) {
            const QString staffName = calendar.staffName.trimmed();
            for (const ConsultationSlotDefinition& slot : calendar.slots) {
                if (!slot.isOpen())
                    continue;
                // The advisor's name follows the label after a middle dot, which tells apart equal
                // times of different advisors. With a blank name the label stands alone.
                labels << (staffName.isEmpty()
                               ? slot.label.trimmed()
                               : slot.label.trimmed() + QStringLiteral(" \u00b7 ") + staffName);
            }
        }
        return labels;
    }
    for (const ConsultationSlotDefinition& slot : slots)
        if (slot.isOpen())
            labels << slot.label.trimmed();
    return labels;
}

} // namespace records

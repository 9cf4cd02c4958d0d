#pragma once

#include "records/StudentRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

class VelmoraStore;

// What staff hand out or keep, built from what the store holds in memory; nothing is written. The
// texts hold personal data: never log them.

// The complete data export of one student (for data-access requests). Keys in their fixed order; every
// list key is present, empty when nothing of it is loaded.
nlohmann::ordered_json buildStudentDataExportMap(const records::StudentRecord& student,
                                                 const VelmoraStore& store);
// The export as JSON text indented by two spaces.
QString buildStudentDataExportSummary(const records::StudentRecord& student, const VelmoraStore& store);

// The administrator's continuity snapshot: counts, the consultation offer, the playbooks and the
// recovery checklist.
nlohmann::ordered_json buildAdminContinuitySnapshotMap(const VelmoraStore& store);
QString buildAdminContinuitySnapshot(const VelmoraStore& store);

// The recovery checklist as plain text: title, date, an empty line and one line per item.
QString buildAdminRecoveryChecklistText();

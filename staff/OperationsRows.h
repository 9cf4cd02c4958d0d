#pragma once

#include "records/AppErrorRecord.h"
#include "records/AuditTrailEntry.h"
#include "records/CommunicationLogEntry.h"
#include "records/EventWebinarRecord.h"
#include "records/IncidentRecord.h"
#include "records/LeadRecord.h"
#include "records/PlatformBackupRecord.h"
#include "records/StaffTaskEntry.h"
#include "records/TestimonialEntry.h"
#include "staff/RecordRowList.h"
#include "store/AutomationReminder.h"
#include "store/LeadSourceStat.h"

#include <QColor>
#include <QHash>
#include <QList>

// How the operations console draws its records: the icons and tones that mark a state (every text
// compared exactly as stored), and each record as a row of a record list.

// What the buttons of the console's rows do.
enum class RecordAction { manage = 1, openLink, download };

struct RecordBadge {
    ui::Icon icon;
    QColor tone;
    friend bool operator==(const RecordBadge&, const RecordBadge&) = default;
};

// A check when the status is "Completed", else an assignment; on the alert tone for priority "High", the
// caution tone for "Medium", else the calm tone.
RecordBadge taskBadge(const QString& status, const QString& priority);
// A plane for "Visa briefing", a suitcase for "Pre-departure", an event note otherwise; calm.
RecordBadge eventBadge(const QString& category);
// By channel: a phone, a chat bubble, a letter, an event note, a forum, else notes; calm.
RecordBadge contactBadge(const QString& channel);
// A premium badge on the featured tone when featured, else a voice on the calm tone.
RecordBadge storyBadge(bool featured);
// By type: privacy, a gavel, a verified badge, a shield, else a warning sign; calm when "Closed", else
// the alert tone.
RecordBadge incidentBadge(const QString& type, const QString& status);
// A warning on the caution tone for severity "Warning", else an error on the alert tone.
RecordBadge errorBadge(const QString& severity);
// An alarm for category "Deadline", else an important notification; alert for "High", else caution.
RecordBadge reminderBadge(const QString& category, const QString& priority);

// Every student's contact log joined, newest contact first, at most count entries.
QList<records::CommunicationLogEntry>
newestContactLog(const QHash<QString, QList<records::CommunicationLogEntry>>& logByStudent, int count);

// The last part of a stored path after its final "/" (the whole path without one).
QString backupFileName(const QString& filePath);

RecordRow leadRow(const records::LeadRecord& lead);
RecordRow eventRow(const records::EventWebinarRecord& event, int bookedStudents);
RecordRow taskRow(const records::StaffTaskEntry& task);
RecordRow contactRow(const records::CommunicationLogEntry& entry);
RecordRow auditRow(const records::AuditTrailEntry& entry);
RecordRow storyRow(const records::TestimonialEntry& story);
RecordRow incidentRow(const records::IncidentRecord& incident);
RecordRow sourceRow(const LeadSourceStat& source);
RecordRow errorRow(const records::AppErrorRecord& error);
RecordRow reminderRow(const AutomationReminder& reminder, int index);
// Keyed by its place in the shown list: backups carry no identifier.
RecordRow backupRow(const records::PlatformBackupRecord& backup, int index);

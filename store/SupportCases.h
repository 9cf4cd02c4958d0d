#pragma once

#include "records/SupportAssignmentMode.h"
#include "records/SupportCase.h"

#include <QString>

// The rules the support screens share about one case.

// Closed when, trimmed and lower-cased, the status is "resolved", "completed" or "closed".
bool isClosedSupportStatus(const QString& status);

// A privacy or data-rights request: the category, trimmed and lower-cased, is "privacy & data rights".
bool isPrivacySupportCase(const records::SupportCase& supportCase);

// A case of the shared staff inbox: category "staff chat" (trimmed, lower-cased) and no assignee address.
bool isSharedStaffChatCase(const records::SupportCase& supportCase);

// The sentence about a case's target response date, by whole days from now (fractions dropped toward
// zero): passed, within three days, or later; a closed case tells the date it had.
QString formatSupportTargetLabel(const records::SupportCase& supportCase);

// The routing mode as the screens name it: "Round robin" or "Workload based".
QString supportAssignmentModeLabel(records::SupportAssignmentMode mode);

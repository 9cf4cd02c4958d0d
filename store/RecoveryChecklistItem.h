#pragma once

#include <QList>
#include <QString>

// One item of the built-in recovery checklist.
struct RecoveryChecklistItem {
    QString title;
    QString detail;
    bool highlight = false;

    bool operator==(const RecoveryChecklistItem&) const = default;
};

// The five items, in order.
const QList<RecoveryChecklistItem>& recoveryChecklistItems();

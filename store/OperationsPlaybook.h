#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One built-in staff playbook; its icon is named as in the bundled Material Icons font.
struct OperationsPlaybook {
    QString title;
    QString summary;
    QString iconName;
    QStringList steps;

    bool operator==(const OperationsPlaybook&) const = default;
};

// The five playbooks, in the order the operations console shows them.
const QList<OperationsPlaybook>& operationsPlaybooks();

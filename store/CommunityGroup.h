#pragma once

#include <QString>

// A community group offered to a student: the students of one country of origin, or those interested
// in one university. Made from the student record and the catalogue, never stored; posts name their
// group by its identifier and label only.
struct CommunityGroup {
    QString id;
    QString label;
    QString description;
    // "origin" or "university".
    QString kind;

    bool operator==(const CommunityGroup&) const = default;
};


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

// Whether a post text holds personal contact details: an e-mail or web address, a phone number, or a
// messenger or social network named as a whole word. Decided on the trimmed, lower-cased text; digits,
// spaces and word boundaries are those of ASCII.
bool containsBlockedContactInfo(const QString& text);

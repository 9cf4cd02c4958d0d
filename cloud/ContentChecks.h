#pragma once

#include <QString>

#include <span>

namespace cloud {

// What a document may say, checked by the store before it writes and again by the access rules.

// Whether a post text holds personal contact details: an e-mail or web address, a phone number, or a
// messenger or social network named as a whole word. Decided on the trimmed, lower-cased text; digits,
// spaces and word boundaries are those of ASCII.
bool containsBlockedContactInfo(const QString& text);

// The name a student posts under in the community: the trimmed nickname, else the first word of the
// name, else "Student".
QString communityDisplayName(const QString& nickname, const QString& name);

// The built-in weekly consultation slots, all available, offered while no slot is stored. Their
// identifiers are fixed data.
struct BuiltInConsultationSlot {
    const char* id;
    const char* label;
};
std::span<const BuiltInConsultationSlot> builtInConsultationSlots();

} // namespace cloud

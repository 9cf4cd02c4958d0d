/*
 * Translates three enumerations to and from text. The name overloads are the single source:
 * textForm puts the type name in front of them, and the lookups compare against them. A new
 * enumerator therefore needs a case in its switch and an entry in its array of values, or it
 * cannot be found by name.
 */
#include "LegalDocumentKind.h"
#include "SupportAssignmentMode.h"
#include "UserRole.h"

namespace records {

namespace {

// Goes through the values and returns the first whose name equals the wanted text. The comparison
// is case-sensitive, so "Staff" does not match "staff". The overload of name follows from the type
// of the value, which lets one template serve all three enumerations.
template <class E, std::size_t N>
std::optional<E> fromName(const std::array<E, N>& values, const QString& wanted) {
    for (E value : values)
        if (name(value) == wanted)
            return value;
    return std::nullopt;
}

} // namespace

QString name(UserRole role) {
    switch (role) {
    case UserRole::student:
        return QStringLiteral("student");
    case UserRole::staff:
        return QStringLiteral("staff");
    }
    // Reached only by a value outside the enumerators, such as a cast number. Leaving out a
    // default label lets compilers warn about a missing case.
    return {};
}

QString textForm(UserRole role) {
    return QStringLiteral("UserRole.") + name(role);
}

std::optional<UserRole> userRoleFromName(const QString& wanted) {
    return fromName(userRoleValues, wanted);
}

QString name(SupportAssignmentMode mode) {
    switch (mode) {
    case SupportAssignmentMode::roundRobin:
        return QStringLiteral("roundRobin");
    case SupportAssignmentMode::workloadBased:
        return QStringLiteral("workloadBased");
    }
    return {};
}

QString textForm(SupportAssignmentMode mode) {
    return QStringLiteral("SupportAssignmentMode.") + name(mode);
}

std::optional<SupportAssignmentMode> supportAssignmentModeFromName(const QString& wanted) {
    return fromName(supportAssignmentModeValues, wanted);
}

QString name(LegalDocumentKind kind) {
    switch (kind) {
    case LegalDocumentKind::privacy:
        return QStringLiteral("privacy");
    case LegalDocumentKind::terms:
        return QStringLiteral("terms");
    case LegalDocumentKind::disclaimer:
        return QStringLiteral("disclaimer");
    case LegalDocumentKind::takedown:
        return QStringLiteral("takedown");
    }
    return {};
}

QString textForm(LegalDocumentKind kind) {
    return QStringLiteral("LegalDocumentKind.") + name(kind);
}

// Expects the short name: "LegalDocumentKind.terms", as textForm gives it, finds nothing.
std::optional<LegalDocumentKind> legalDocumentKindFromName(const QString& wanted) {
    return fromName(legalDocumentKindValues, wanted);
}

} // namespace records

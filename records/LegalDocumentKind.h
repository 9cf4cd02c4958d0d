#pragma once

#include <QString>

#include <array>
#include <optional>

namespace records {

// Which legal page is shown; the page picks its title and sections by the position (0 to 3).
enum class LegalDocumentKind { privacy = 0, terms = 1, disclaimer = 2, takedown = 3 };

inline constexpr std::array<LegalDocumentKind, 4> legalDocumentKindValues{
    LegalDocumentKind::privacy, LegalDocumentKind::terms, LegalDocumentKind::disclaimer,
    LegalDocumentKind::takedown};

inline constexpr int position(LegalDocumentKind kind) {
    return static_cast<int>(kind);
}
QString name(LegalDocumentKind kind);
QString textForm(LegalDocumentKind kind);
std::optional<LegalDocumentKind> legalDocumentKindFromName(const QString& name);

} // namespace records

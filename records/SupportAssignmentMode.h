#pragma once

#include <QString>

#include <array>
#include <optional>

namespace records {

// How new support cases are routed to advisors; stored by name in the routing settings.
enum class SupportAssignmentMode { roundRobin, workloadBased };

inline constexpr std::array<SupportAssignmentMode, 2> supportAssignmentModeValues{
    SupportAssignmentMode::roundRobin, SupportAssignmentMode::workloadBased};

QString name(SupportAssignmentMode mode);
QString textForm(SupportAssignmentMode mode);
std::optional<SupportAssignmentMode> supportAssignmentModeFromName(const QString& name);

} // namespace records

#pragma once

#include <QString>

#include <array>
#include <optional>

namespace records {

// The role of the signed-in user; the store holds none while nobody is signed in.
enum class UserRole { student, staff };

inline constexpr std::array<UserRole, 2> userRoleValues{UserRole::student, UserRole::staff};

// "student" or "staff": the role label of error and analytics records.
QString name(UserRole role);
// "UserRole.student" or "UserRole.staff": part of the session router's page key.
QString textForm(UserRole role);
std::optional<UserRole> userRoleFromName(const QString& name);

} // namespace records

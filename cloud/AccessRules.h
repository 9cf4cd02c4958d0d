#pragma once

#include "AccessRequest.h"

#include "CloudError.h"

#include <functional>
#include <optional>

namespace cloud {

struct AuthUser;
class Settings;

// Who is asking: nobody, a student (with their address), a staff member, or the main administrator.
struct Principal {
    enum class Role { Nobody, Student, Staff, MainAdmin };
    Role role = Role::Nobody;
    QString email;

    // Staff needs both a staff-domain address and an account provisioned as staff; the main
    // administrator is the staff account with the main administrator's address.
    static Principal of(const std::optional<AuthUser>& user, const Settings& settings);
};

// The one table that decides every document and file call (AccessRules.cpp). A refusal throws
// CloudError "permission-denied", "Missing or insufficient permissions.".
class AccessRules {
public:
    // The stored data of a document, or none when it does not exist; some rules look at the owner
    // field of the document a write would change.
    using StoredDocument = std::function<std::optional<Map>(const Path&)>;
    // A count over the stored documents; the booking rule counts an event's places.
    using StoredCount = std::function<qint64(const ListCount&)>;

    explicit AccessRules(StoredDocument stored, StoredCount count = {});

    bool allows(const Principal& who, const AccessRequest& request) const;
    bool allowsFile(const Principal& who, const FileRequest& request) const;

    void check(const Principal& who, const AccessRequest& request) const;
    void checkFile(const Principal& who, const FileRequest& request) const;
    // A field of a student's document that only staff change; the student's session leaves it alone.
    static bool isStaffSetStudentField(QStringView key);

private:
    StoredDocument stored_;
    StoredCount count_;
};

} // namespace cloud

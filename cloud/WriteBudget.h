#pragma once

#include "AccessRules.h"

#include <vector>

namespace cloud {

class SqliteConnection;

// How much each signed-in account may write in any minute, whichever window of the data folder writes:
// the charges are rows of the database. A refused call fails with "resource-exhausted".
class WriteBudget {
public:
    struct Limits {
        int messages; // chat and direct messages
        int posts;    // community posts
        int writes;   // documents written in all
    };
    static constexpr qint64 windowMicros = 60LL * 1000 * 1000;
    static constexpr Limits student{30, 10, 120};
    // Staff write for many students, and import catalogues in batches of thousands of courses.
    static constexpr Limits staff{300, 100, 50'000};

    static void createSchema(SqliteConnection& db);
    // Nobody signed in writes nothing the rules would admit, so is not charged.
    static Limits limitsOf(Principal::Role role) {
        return role == Principal::Role::Student ? student : staff;
    }

    // Charges one call's writes (each document of a batch counts) to the account, on the worker inside
    // the call's write transaction, so a write that fails takes its charge back. Throws
    // "resource-exhausted" when the writes of the last minute and these would pass a limit.
    static void charge(SqliteConnection& db, const Principal& who, const std::vector<AccessRequest>& writes,
                       qint64 nowMicros);
};

} // namespace cloud

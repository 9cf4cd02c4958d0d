#pragma once

#include "AccessRules.h"
#include "Engine.h"

#include <vector>

namespace cloud {

// How much each signed-in account may write in any minute, whichever window of the data folder writes:
// the charges are rows of the engine. A refused call fails with "resource-exhausted".
class WriteBudget {
public:
    // Chat and direct messages, community posts, and documents written in all.
    using Limits = WriteCounts;
    static constexpr qint64 windowMicros = 60LL * 1000 * 1000;
    static constexpr Limits student{30, 10, 120};
    // Staff write for many students, and import catalogues in batches of thousands of courses.
    static constexpr Limits staff{300, 100, 50'000};

    // Nobody signed in writes nothing the rules would admit, so is not charged.
    static Limits limitsOf(Principal::Role role) {
        return role == Principal::Role::Student ? student : staff;
    }

    // Charges one call's writes (each document of a batch counts) to the account, inside the call's
    // write transaction, so a write that fails takes its charge back. Throws "resource-exhausted" when
    // the writes of the last minute and these would pass a limit.
    static void charge(DocumentRows& rows, const Principal& who, const std::vector<AccessRequest>& writes);
};

} // namespace cloud

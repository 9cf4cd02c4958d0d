#pragma once

#include "cloud/Value.h"

#include <QString>

namespace records {

// A student's budget plan (the map "budgetPlanner"). Plain amounts; no currency is stored.
struct BudgetPlannerProfile {
    double tuitionFee = 0;
    double livingCost = 0;
    double depositAmount = 0;
    double visaCost = 0;
    double scholarshipTarget = 0;
    double monthlyBudget = 0;
    double accommodationBudget = 0;
    QString notes;

    // The amounts are read leniently (coerceDouble) and never fail.
    static BudgetPlannerProfile fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // Costs less the scholarship target, never below 0; a sum that is not a number stays one.
    double fundingGap() const;
    bool hasAnyData() const;

    bool operator==(const BudgetPlannerProfile&) const = default;
};

} // namespace records

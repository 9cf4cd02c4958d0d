/*
 * Reads and writes a budget plan as a map and derives two answers from its fields: how much
 * funding is still needed and whether the plan holds anything at all.
 */
#include "BudgetPlannerProfile.h"

#include "MapReader.h"

namespace records {

BudgetPlannerProfile BudgetPlannerProfile::fromMap(const cloud::Map& data) {
    BudgetPlannerProfile plan;
    // The amounts go through coerceDouble on the raw value, while the notes below go through
    // readText, so the two kinds of field follow different reading rules.
    plan.tuitionFee = coerceDouble(data["tuitionFee"]);
    plan.livingCost = coerceDouble(data["livingCost"]);
    plan.depositAmount = coerceDouble(data["depositAmount"]);
    plan.visaCost = coerceDouble(data["visaCost"]);
    plan.scholarshipTarget = coerceDouble(data["scholarshipTarget"]);
    plan.monthlyBudget = coerceDouble(data["monthlyBudget"]);
    plan.accommodationBudget = coerceDouble(data["accommodationBudget"]);
    plan.notes = readText(data, "notes");
    return plan;
}

cloud::Map BudgetPlannerProfile::toMap() const {
    return cloud::Map{
        {"tuitionFee", tuitionFee},
        {"livingCost", livingCost},
        {"depositAmount", depositAmount},
        {"visaCost", visaCost},
        {"scholarshipTarget", scholarshipTarget},
        {"monthlyBudget", monthlyBudget},
        {"accommodationBudget", accommodationBudget},
        {"notes", notes},
    };
}

// The monthly and accommodation budgets take no part. Costs of 20000 + 9000 + 1000 + 500 less a
// target of 5000 give 25500; a target of 40000 gives -9500, which becomes 0.
double BudgetPlannerProfile::fundingGap() const {
    const double gap = tuitionFee + livingCost + depositAmount + visaCost - scholarshipTarget;
    // Written so that a gap that is not a number passes through.
    return gap <= 0 ? 0.0 : gap;
}

// Zero, negative and not-a-number amounts do not count as data, and neither do notes made of white
// space.
bool BudgetPlannerProfile::hasAnyData() const {
    for (double amount : {tuitionFee, livingCost, depositAmount, visaCost, scholarshipTarget, monthlyBudget,
                          accommodationBudget})
        if (amount > 0)
            return true;
    return !notes.trimmed().isEmpty();
}

} // namespace records

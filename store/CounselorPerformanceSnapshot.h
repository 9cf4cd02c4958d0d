#pragma once

#include "records/StaffAdvisor.h"

#include <chrono>
#include <optional>

// One advisor's row of the counsellor performance dashboard.
struct CounselorPerformanceSnapshot {
    records::StaffAdvisor advisor;
    // Students whose counsellor is the advisor.
    int activeStudents = 0;
    // Application cases of those students with an offer, and with the visa approved.
    int offersReceived = 0;
    int visaApprovals = 0;
    // Over the advisor's support cases that have a reply; none when no case has one.
    std::optional<std::chrono::minutes> averageFirstResponse;
    int openTasks = 0;
    int activeSupportCases = 0;
    int overdueFollowUps = 0;
    int overdueTasks = 0;

    bool operator==(const CounselorPerformanceSnapshot&) const = default;
};

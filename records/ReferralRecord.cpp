#include "ReferralRecord.h"

#include "MapReader.h"

namespace records {

ReferralRecord ReferralRecord::fromMap(const cloud::Map& data) {
    ReferralRecord referral;
    referral.referrerEmail = readText(data, "referrerEmail");
    // Not kept, but a document that holds them with the wrong kind is refused all the same.
    readText(data, "referrerName");
    referral.friendName = readText(data, "friendName");
    referral.friendEmail = readText(data, "friendEmail");
    referral.friendPhone = readText(data, "friendPhone");
    referral.studyInterest = readText(data, "studyInterest");
    referral.status = readText(data, "status", referral.status);
    referral.createdAt = readDate(data, "createdAt");
    readOptionalDate(data, "lastUpdated");
    referral.notes = readText(data, "notes");
    referral.convertedLeadId = readText(data, "convertedLeadId");
    return referral;
}

} // namespace records

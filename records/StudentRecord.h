#pragma once

#include "BudgetPlannerProfile.h"
#include "ChatMessage.h"
#include "DirectMessage.h"
#include "NotificationPreferenceProfile.h"
#include "OrderedMap.h"
#include "OrderedTextSet.h"
#include "PushSubscriptionRecord.h"
#include "SharedDocument.h"
#include "StaffCourseRecommendation.h"
#include "StudentApplicationCase.h"
#include "StudentNotificationEntry.h"
#include "StudentUpdateEntry.h"

#include <QList>
#include <QString>

namespace records {

// The seven arrival tasks, in order, none done; a new map on each call.
OrderedMap<bool> defaultArrivalChecklistStatus();

// Everything known about one student, keyed by the lower-cased e-mail address. The one mutable
// aggregate: the store holds each record once (by shared pointer) and edits it in place, so it is
// not copyable. The student document's format is the store's.
class StudentRecord {
public:
    StudentRecord(QString name, QString email, QString phone, QString countryOfOrigin, QString intake);
    StudentRecord(const StudentRecord&) = delete;
    StudentRecord& operator=(const StudentRecord&) = delete;

    QString name;
    QString email;
    QString phone;
    QString countryOfOrigin;
    QString currentCity;
    QString studyInterest;
    QString budgetRange;
    QString intake;
    QString assignedCounselor = QStringLiteral("Unassigned");
    QString applicationStage = QStringLiteral("Discovery");
    QString visaStatus = QStringLiteral("Not started");
    QString accommodationStatus = QStringLiteral("Not started");
    QString jobSupportStatus = QStringLiteral("Not started");
    bool acceptedPolicies = false;
    bool marketingOptIn = false;
    bool communityOptIn = false;
    QString communityNickname;
    NotificationPreferenceProfile notificationPreferences;
    BudgetPlannerProfile budgetPlanner;
    QList<PushSubscriptionRecord> pushSubscriptions;
    OrderedTextSet shortlistedUniversityIds;
    // University identifier to the chosen course's slug.
    OrderedMap<QString> selectedCourseByUniversity;
    OrderedTextSet applicationRequestUniversityIds;
    OrderedTextSet selectedAccommodationIds;
    OrderedTextSet accommodationRequestListingIds;
    OrderedTextSet bookedEventIds;
    // Document label to the uploaded file's name.
    OrderedMap<QString> uploadedDocuments;
    QList<SharedDocument> sharedDocuments;
    QList<StudentUpdateEntry> liveUpdates;
    QList<StaffCourseRecommendation> staffCourseRecommendations;
    QList<StudentApplicationCase> applicationCases;
    QList<StudentNotificationEntry> notifications;
    // Arrival task to done flag.
    OrderedMap<bool> arrivalChecklist = defaultArrivalChecklistStatus();
    QList<ChatMessage> chatMessages;
    QList<DirectMessage> directMessages;

    // Profile completion from 0 to 100.
    int completionScore() const;
};

} // namespace records

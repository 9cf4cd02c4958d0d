/*
 * Fills a store with one fully populated student for tests that need every section to have
 * content. The session, the advisors and the consultation availability go in through
 * StoreTestAccess. The student's record is then looked up by e-mail and edited in place through a
 * shared pointer, and the consultations follow as a list of their own. The parts refer to each
 * other by plain strings such as e-mail addresses, university ids, document titles and advisor
 * names, so a changed value has to be changed wherever it recurs. Listeners are told once, at the
 * end.
 */
#pragma once

#include "StoreFixture.h"

#include "cloud/Clock.h"

// A student with something in every section of the workspace, signed in as far as the store's session
// goes: profile, counsellor and two advisors (so every slot label is offered by two calendars), course
// choices and a case, uploads, shared documents, unread notifications and live updates, a conversation
// with an attachment, a scheduled and a cancelled consultation, and a booking note.
inline std::shared_ptr<records::StudentRecord> seedBusyStudent(VelmoraStore& store, const QString& email) {
    // This has to come before the lookup below, which expects the store to hold a student for this
    // e-mail and uses the result at once.
    StoreTestAccess::setSession(store, email, records::UserRole::student);
    StoreTestAccess::setStaffAdvisors(
        store,
        {records::StaffAdvisor{"alan@velmora.example", "Alan Turing", "Visas", true, true, {}, {}},
         records::StaffAdvisor{"grace@velmora.example", "Grace Hopper", "Admissions", true, true, {}, {}}});
    records::ConsultationAvailabilityConfig availability;
    availability.guidanceNote =
        QStringLiteral("Sessions run on video; the link arrives by e-mail a day ahead.");
    StoreTestAccess::setConsultationAvailability(store, availability);

    const auto student = store.studentByEmail(email);
    student->name = QStringLiteral("Ada Lovelace");
    student->phone = QStringLiteral("+44 7700 900123");
    student->countryOfOrigin = QStringLiteral("Nigeria");
    student->currentCity = QStringLiteral("Leeds");
    student->studyInterest = QStringLiteral("Computer Science");
    student->budgetRange = QStringLiteral("GBP 20,000 - 25,000");
    student->intake = QStringLiteral("September 2026");
    // The counsellor is named by e-mail, not by display name. It matches the second advisor above
    // and the sender of the staff messages below.
    student->assignedCounselor = QStringLiteral("grace@velmora.example");
    student->shortlistedUniversityIds = {QStringLiteral("leeds"), QStringLiteral("manchester")};
    // Keyed by university id, the same "leeds" as in the shortlist and the case. Manchester is
    // shortlisted without a course, so both situations occur.
    student->selectedCourseByUniversity.set(QStringLiteral("leeds"), QStringLiteral("msc-computer-science"));
    records::StudentApplicationCase application;
    application.id = QStringLiteral("case-leeds");
    application.universityId = QStringLiteral("leeds");
    application.universityName = QStringLiteral("University of Leeds");
    application.courseName = QStringLiteral("MSc Computer Science");
    // "Passport copy" is also the key of an upload below, while "Financial evidence" has no upload
    // and stays pending.
    application.documentChecklist = {{QStringLiteral("Passport copy"), QStringLiteral("Received"), {}},
                                     {QStringLiteral("Financial evidence"), QStringLiteral("Pending"), {}}};
    student->applicationCases = {application};
    student->uploadedDocuments.set(QStringLiteral("Passport copy"), QStringLiteral("passport_scan.pdf"));
    student->uploadedDocuments.set(QStringLiteral("Academic transcripts"),
                                   QStringLiteral("transcript_2024.pdf"));
    // Read once, so the offsets below are measured from one instant and the order of the entries
    // cannot shift between two readings.
    const QDateTime now = cloud::Clock::dateTime();
    // Newest first: one day old, then six days old.
    student->sharedDocuments = {
        {QStringLiteral("staff-doc-2"), QStringLiteral("Offer letter"), QStringLiteral("leeds_offer.pdf"),
         QStringLiteral("Grace Hopper"), now.addDays(-1)},
        {QStringLiteral("staff-doc-1"), QStringLiteral("Bank statement checklist"),
         QStringLiteral("finance_list.pdf"), QStringLiteral("Alan Turing"), now.addDays(-6)},
    };
    // The ids run from notification-0 to notification-2. All three carry the same time and end in
    // false, which leaves them unread.
    for (int i = 0; i < 3; ++i)
        student->notifications.append(
            {QStringLiteral("notification-%1").arg(i), QStringLiteral("Consultation booked"),
             QStringLiteral("Your session is booked."), now, QStringLiteral("Consultation"), false});
    student->liveUpdates.append({QStringLiteral("update-1"), QStringLiteral("Document uploaded"),
                                 QStringLiteral("Passport copy is now visible to your consultant."), now,
                                 false});
    // Oldest first, at 120, 60, 30 and 5 minutes before now. The flag after the time is false for
    // the student's messages and true for the counsellor's. The third message has an attachment,
    // given as the shown file name and a longer name that ends in it.
    student->directMessages = {
        {email,
         QStringLiteral("Ada Lovelace"),
         QStringLiteral("Hello! Could you check whether my transcript is enough for the MSc?"),
         now.addSecs(-7200),
         false,
         {},
         {}},
        {QStringLiteral("grace@velmora.example"),
         QStringLiteral("Grace Hopper"),
         QStringLiteral("It is. Please also send the English test result when you have it."),
         now.addSecs(-3600),
         true,
         {},
         {}},
        {email, QStringLiteral("Ada Lovelace"), QStringLiteral("Here it is."), now.addSecs(-1800), false,
         QStringLiteral("ielts_result.pdf"), QStringLiteral("1700000000000-ielts_result.pdf")},
        {QStringLiteral("grace@velmora.example"),
         QStringLiteral("Grace Hopper"),
         QStringLiteral("Thank you, received."),
         now.addSecs(-300),
         true,
         {},
         {}},
    };
    // Each slot label ends in the display name of one of the advisors set above, so renaming an
    // advisor means changing the label too.
    StoreTestAccess::setConsultations(
        store, {records::ConsultationRecord{QStringLiteral("consultation-2"),
                                            email,
                                            QStringLiteral("Ada Lovelace"),
                                            QStringLiteral("Visa guidance"),
                                            QStringLiteral("Tuesday, 2:00 PM · Grace Hopper"),
                                            {},
                                            QStringLiteral("Scheduled")},
                records::ConsultationRecord{QStringLiteral("consultation-1"),
                                            email,
                                            QStringLiteral("Ada Lovelace"),
                                            QStringLiteral("University & course guidance"),
                                            QStringLiteral("Monday, 10:00 AM · Alan Turing"),
                                            {},
                                            QStringLiteral("Cancelled")}});
    // The record was edited directly through the pointer, so listeners hear of the finished state
    // here. Edits a test makes later through the returned pointer are not covered by this call.
    store.notifyListeners();
    return student;
}

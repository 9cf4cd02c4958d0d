/*
 * Photographs the pages, dialogs and popups at desktop and phone sizes and fails on pictures that
 * are blank or cut at the right. Screen rows name a picture and hold the functions that fill the
 * store, build the page, open a dialog over it and scroll it. shootAll takes a list of rows and
 * runs those functions in order, so the content comes from make and the position from prepare.
 * Screens of one test share one store, so a builder sets the data its page relies on, and rows
 * that empty something come last. Popups with windows of their own are saved separately.
 */
#include "StaffFixture.h"
#include "StudentFixture.h"
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "shell/AppLaunchExperience.h"
#include "shell/CatalogSyncCard.h"
#include "shell/LegalPages.h"
#include "shell/LoginPage.h"
#include "shell/RoleGatewayPage.h"
#include "shell/SectionCard.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "shell/StartupPage.h"
#include "shell/StatusBanner.h"
#include "shell/StudentRegisterPage.h"
#include "shell/SuccessStoriesPage.h"
#include "staff/AccommodationEditorDialog.h"
#include "staff/AdvisorAdminDialog.h"
#include "staff/CommunicationLogDialog.h"
#include "staff/ConsultationAvailabilityDialog.h"
#include "staff/CourseEditorDialog.h"
#include "staff/CoursePackHelpDialog.h"
#include "staff/CsvImportHelpDialog.h"
#include "staff/EventWebinarEditorDialog.h"
#include "staff/IncidentEditorDialog.h"
#include "staff/JsonImportHelpDialog.h"
#include "staff/LeadEditorDialog.h"
#include "staff/OperationsPerformanceSegment.h"
#include "staff/RuntimeServicesDialog.h"
#include "staff/UniversityAdminCard.h"
#include "staff/StaffCatalogAdminSection.h"
#include "staff/StaffConsultationsTab.h"
#include "staff/StaffCourseRecommendationDialog.h"
#include "staff/StaffDashboard.h"
#include "staff/StaffMoreTab.h"
#include "staff/StaffNoteDialog.h"
#include "staff/StaffOperationsTab.h"
#include "staff/StaffOverviewTab.h"
#include "staff/StaffProfilePage.h"
#include "staff/StaffShell.h"
#include "staff/StaffStudentsTab.h"
#include "staff/StaffSupportTab.h"
#include "staff/StaffTaskEditorDialog.h"
#include "staff/StaffTeamTab.h"
#include "staff/StaffUpdatesPage.h"
#include "staff/StaffUploadDocumentDialog.h"
#include "staff/StudentApplicationManagerDialog.h"
#include "staff/StudentCaseDialog.h"
#include "staff/StudentDataOperationsDialog.h"
#include "staff/TestimonialEditorDialog.h"
#include "staff/UniversityEditorDialog.h"
#include "store/SeedCatalogue.h"
#include "student/AccommodationDetailPage.h"
#include "student/AccommodationPage.h"
#include "student/BudgetPlannerDialog.h"
#include "student/ConsultationPage.h"
#include "student/ConsultationRescheduleDialog.h"
#include "student/DirectChatPage.h"
#include "student/DocumentSupportPage.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentCommunityPage.h"
#include "student/StudentExplorePage.h"
#include "student/StudentHomeTab.h"
#include "student/StudentPages.h"
#include "student/StudentProfilePage.h"
#include "student/StudentShell.h"
#include "student/StudentStandaloneRoute.h"
#include "student/StudentSupportHub.h"
#include "student/UniversityDetailPage.h"
#include "ui/Choice.h"
#include "ui/DateTimePickers.h"
#include "ui/Form.h"
#include "ui/Page.h"
#include "ui/Responsive.h"
#include "ui/SegmentedControl.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QToolButton>
#include <QToolTip>

#include <functional>

namespace {

// Every page of the window, shown at the desktop size and at a phone's, written to
// <build>/screenshots/<page>-<width>x<height>.png for people to look at.
struct Screen;

class ScreenshotTest : public WindowFixture {
protected:
    // As a member it lives for the whole of each test: set up after the window fixture's base part
    // and destroyed before it.
    ScopedTheme theme;

    // Each screen at both sizes, written to the folder and checked for a blank page and a cut right edge.
    void shootAll(const QList<Screen>& screens);
};

// The student of the workspace pages, with something in every section.
const QString student = QStringLiteral("ada@student.example");

// One row of a picture list. shootAll calls make once, then the step named then once, and prepare
// once per size. Work that must not be repeated, such as opening a dialog or choosing a mode,
// belongs in then; work that depends on the layout, such as scrolling, belongs in prepare, because
// a resize moves the target. Since prepare is a plain function pointer, a lambda given for it
// cannot capture.
struct Screen {
    // Becomes the first part of the picture's file name; a file already there under that name and
    // size is replaced.
    const char* name;
    // Fills the store and builds the page. It runs when the row's turn comes, not when the list is
    // built, so the data of one row does not disturb the rows before it.
    std::function<QWidget*()> make;
    // Runs at each size before the grab (scrolling to what the row shows, opening a dialog).
    void (*prepare)(QWidget* page) = nullptr;
    // Runs once the page is shown, for screens that are a dialog over their page.
    std::function<void(QWidget* page)> then = {};
};

// The fixture student with its uploads read by the intake, so the documents page shows every section.
QString studentWithDocuments() {
    // The builders are free functions without access to the fixture's members, so they reach the
    // store through the scope.
    VelmoraStore& store = VelmoraScope::store();
    store.uploadDocument(QStringLiteral("English language result"), QStringLiteral("ielts-result.png"),
                         student);
    store.uploadDocument(QStringLiteral("Statement of purpose"), QStringLiteral("statement-of-purpose.docx"),
                         student);
    return student;
}

// Scrolls the page (a scrolling list) so that its first section card starts at the top.
void scrollToFirstSection(QWidget* page) {
    // Works just for a page that is itself the scroll area; otherwise, or without a section card,
    // the page stays where it is. The position is taken relative to the scrolled column, so it
    // does not depend on how far the page is scrolled already. A card at y 300 gives 280, which
    // leaves 20 pixels above it; a card at y 10 gives -10, which the scroll bar limits to its
    // minimum.
    auto* area = qobject_cast<QScrollArea*>(page);
    auto* section = page->findChild<SectionCard*>();
    if (area && section)
        area->verticalScrollBar()->setValue(section->mapTo(area->widget(), QPoint()).y() - 20);
}

// A home tab whose task actions lead nowhere, so its cards look as in the shell.
QWidget* studentHome() {
    // The tab needs five callbacks; one empty function stands in for them, since no picture
    // presses a task button.
    const auto nothing = [] {};
    return scrollingStudentPage(new StudentHomeTab(student, {nothing, nothing, nothing, nothing, nothing}));
}

// The student's bookings, newest first: a scheduled one with the first staff member, a cancelled one
// with the second.
void setTwoConsultations(VelmoraStore& store, const QString& scheduledWith, const QString& cancelledWith) {
    // The slot text joins time and staff member with " · ", for example "Tuesday, 2:00 PM · Bo
    // Chen", so callers pass the names their own advisors carry.
    records::ConsultationRecord scheduled;
    scheduled.id = QStringLiteral("consultation-2");
    scheduled.studentEmail = student;
    scheduled.studentName = QStringLiteral("Ada Lovelace");
    scheduled.topic = QStringLiteral("Visa guidance");
    scheduled.timeSlot = QStringLiteral("Tuesday, 2:00 PM · ") + scheduledWith;
    // Copied after the shared fields are set, so student and name are the same in both; id, topic,
    // slot and status are then replaced. The scheduled one keeps the record's default status.
    records::ConsultationRecord cancelled = scheduled;
    cancelled.id = QStringLiteral("consultation-1");
    cancelled.topic = QStringLiteral("University & course guidance");
    cancelled.timeSlot = QStringLiteral("Monday, 10:00 AM · ") + cancelledWith;
    cancelled.status = QStringLiteral("Cancelled");
    // The scheduled booking stands first, and the two dialog openers below rely on that when they
    // take the first consultation.
    StoreTestAccess::setConsultations(store, {scheduled, cancelled});
}

// The consultation page of a student with two staff calendars, a booking note and a history.
QWidget* consultationScreen() {
    // The page is built last, once advisors, calendars and bookings are in the store.
    VelmoraStore& store = VelmoraScope::store();
    store.studentByEmail(student)->name = QStringLiteral("Ada Lovelace");
    records::StaffAdvisor amy;
    amy.email = QStringLiteral("amy@velmora.example");
    amy.name = QStringLiteral("Amy Shaw");
    records::StaffAdvisor bo;
    bo.email = QStringLiteral("bo@velmora.example");
    bo.name = QStringLiteral("Bo Chen");
    StoreTestAccess::setStaffAdvisors(store, {amy, bo});
    // The two calendars overlap on purpose of the data: Amy has the first two default slots and Bo
    // the first three, so two slots are offered by both and the third by Bo alone. The entries
    // repeat the advisors' addresses and names, which ties a calendar to its person.
    records::ConsultationAvailabilityConfig availability;
    const QList<records::ConsultationSlotDefinition> defaults = records::defaultConsultationSlots();
    availability.staffCalendars = {{amy.email, amy.name, defaults.mid(0, 2)},
                                   {bo.email, bo.name, defaults.mid(0, 3)}};
    availability.guidanceNote = QStringLiteral("Sessions run on video calls; the link arrives by email.");
    StoreTestAccess::setConsultationAvailability(store, availability);
    // Bo holds the scheduled booking and Amy the cancelled one, and both names match the advisors
    // set above.
    setTwoConsultations(store, QStringLiteral("Bo Chen"), QStringLiteral("Amy Shaw"));
    return buildConsultationBookingRoute(
        student, std::nullopt, QStringLiteral("Interested in London universities and part-time work."));
}

// The change-time dialog over that page, for its scheduled booking.
void openRescheduleDialog(QWidget* route) {
    // Needs consultationScreen to have run, because it takes the first booking of the list, the
    // scheduled one. The task waits for the user's answer, so it is started detached: awaiting it
    // here would hold up the test before the picture is taken.
    VelmoraStore& store = VelmoraScope::store();
    auto* page = route->findChild<ConsultationPage*>();
    store.startDetached(changeConsultationTime(page, student, store.consultations().first()),
                        QStringLiteral("ScreenshotTest"), QStringLiteral("Reschedule dialog failed"));
}

// Same arrangement as the change-time dialog: the question stays open for the pictures, and
// shootAll finishes it afterwards without an answer having been clicked.
void askToCancelConsultation(QWidget* route) {
    VelmoraStore& store = VelmoraScope::store();
    auto* page = route->findChild<ConsultationPage*>();
    store.startDetached(cancelConsultationAfterAsking(page, student, store.consultations().first()),
                        QStringLiteral("ScreenshotTest"), QStringLiteral("Cancel confirmation failed"));
}

// A small catalogue: three London universities, one in Egham, one in Leeds, each with courses.
QList<records::University> screenshotCatalogue() {
    // The order matters to callers that use positions: staffCatalogueScreen changes entries 0, 1
    // and 4, and the detail page takes the first. Every university gets the same five subjects,
    // which makes 25 courses.
    const struct {
        const char* id;
        const char* name;
        const char* city;
    } places[] = {{"ucl", "University College London", "London"},
                  {"kcl", "King's College London", "London"},
                  {"lse", "London School of Economics", "London"},
                  {"rhul", "Royal Holloway", "Egham"},
                  {"leeds", "University of Leeds", "Leeds"}};
    const char* subjects[] = {"Data Science", "Law", "Economics", "Computer Science", "Nursing"};
    QList<records::University> catalogue;
    for (const auto& place : places) {
        records::University u;
        u.id = place.id;
        u.name = place.name;
        u.city = place.city;
        u.country = "United Kingdom";
        u.destination = "England";
        u.accommodation = "Guaranteed halls for first-year students";
        u.visaSupport = "CAS issued after deposit";
        // The names lead to the slugs used elsewhere in these builders: "MSc Data Science" is
        // chosen as "msc-data-science" and "MSc Law" is recommended as "msc-law".
        for (const char* subject : subjects) {
            records::Course c;
            c.name = QStringLiteral("MSc ") + subject;
            c.level = "Postgraduate";
            c.duration = "1 year";
            c.fee = "GBP 24,500";
            c.intake = "September";
            c.campus = "Main campus";
            u.courses.push_back(c);
        }
        catalogue.append(u);
    }
    return catalogue;
}

// The student of the explore and university pages: a chosen course and a staff recommendation.
void prepareExplore(VelmoraStore& store) {
    // The catalogue goes in first, since the choices below refer to its ids. The shortlist and the
    // chosen course belong to "ucl" while the recommendation belongs to "kcl", so the two marks
    // fall on different universities.
    StoreTestAccess::setUniversities(store, screenshotCatalogue());
    const auto record = store.studentByEmail(student);
    record->shortlistedUniversityIds.insert("ucl");
    record->selectedCourseByUniversity.set("ucl", "msc-data-science");
    records::StaffCourseRecommendation pick;
    pick.universityId = "kcl";
    pick.courseSlug = "msc-law";
    pick.recommendedByName = "Grace Hopper";
    pick.note = "Strong fit for your background in international trade.";
    // Replaces the list instead of adding to it, so a second run of this function in the same test
    // leaves one recommendation.
    record->staffCourseRecommendations = {pick};
}

// A conversation with both sides, a second staff member, a long message and attachments.
QWidget* chatWithAda(bool asStaff) {
    const QString& ada = student;
    const QString grace = QStringLiteral("grace@velmora.example");
    // Builds one message. The attachment is optional: with no file name both attachment fields
    // stay empty, and with one the stored name gets a numeric prefix in front of the shown name,
    // as in "1700000000000-Bank statement March.pdf".
    auto message = [](const QString& email, const QString& name, const QString& text, bool staff,
                      const QString& file = {}) {
        records::DirectMessage m;
        m.senderEmail = email;
        m.senderName = name;
        m.text = text;
        m.fromStaff = staff;
        m.attachmentName = file;
        m.attachmentFileName = file.isEmpty() ? QString() : QStringLiteral("1700000000000-") + file;
        return m;
    };
    const auto record = VelmoraScope::store().studentByEmail(ada);
    record->name = QStringLiteral("Ada Lovelace");
    // Together the five messages cover the cases a bubble has to draw: short and long text, an
    // attachment with text, an attachment with empty text, and two different staff senders in a
    // row.
    record->directMessages = {
        message(ada, "Ada Lovelace", "Hello! I have my offer from Leeds. What should I do next?", false),
        message(grace, "Grace Hopper",
                "Congratulations, Ada! Next we accept the offer, pay the deposit and ask for the CAS letter. "
                "I have attached the checklist for this week.",
                true, "Leeds offer checklist.pdf"),
        message("amy@velmora.example", "Amy Chen", "I can book your visa briefing for Thursday.", true),
        message(ada, "Ada Lovelace", "", false, "Bank statement March.pdf"),
        message(ada, "Ada Lovelace", "Thank you both!", false),
    };
    // Sent over the last two days, an hour and a half apart.
    const QDateTime sent(QDate(2026, 12, 14), QTime(9, 5));
    // Message i is i times 5400 seconds after the first, so the five run from 09:05 to 15:05.
    for (qsizetype i = 0; i < record->directMessages.size(); ++i)
        record->directMessages[i].createdAt = sent.addSecs(i * 5400);
    // Grace is Ada's counsellor: the student's side of the chat is titled with her.
    StoreTestAccess::setStaffAdvisors(
        VelmoraScope::store(), {records::StaffAdvisor{grace, "Grace Hopper", "Visas", true, true, {}, {}}});
    record->assignedCounselor = grace;
    // Both pages show the same conversation of Ada's. The second argument is the person reading,
    // Grace or Ada herself, and the last flag says whether that reader is staff.
    return asStaff ? new DirectChatPage(ada, grace, QStringLiteral("Grace Hopper"), true)
                   : new DirectChatPage(ada, ada, QStringLiteral("Ada Lovelace"), false);
}

// The student of the student pages, with something in every list.
void fillStudent() {
    // Assigns whole lists rather than adding to them, so it can run again for the next screen
    // without piling up entries. Builders that extend this data have to call it first, or their
    // additions would be overwritten.
    VelmoraStore& store = VelmoraScope::store();
    const std::shared_ptr<records::StudentRecord> record = store.studentByEmail(student);
    record->name = QStringLiteral("Ada Lovelace");
    record->intake = QStringLiteral("September 2026");
    // Times are counted back from now, so labels that depend on age stay alike from run to run;
    // the ages go from 300 seconds to two days among the updates.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    record->liveUpdates = {
        {"u1", "Application case created", "Northbridge University · MSc Data Science is now tracked.",
         now.addSecs(-300), false},
        {"u2", "Document received", "Your passport scan was received by Velmora staff.", now.addSecs(-7200),
         true},
        {"u3", "Consultation booked", "Your consultation on Monday 10:00 is confirmed.", now.addDays(-2),
         true},
    };
    record->notifications = {
        {"n1", "Offer update", "Staff recorded a conditional offer.", now.addSecs(-600), "Application",
         false},
        {"n2", "Support reply", "Velmora replied to your accommodation question.", now.addDays(-1), "Support",
         true},
        {"n3", "Reminder", "Upload your financial evidence this week.", now.addDays(-3), "Documents", false},
    };
    record->countryOfOrigin = QStringLiteral("Nigeria");
    // The default of these screens is a student outside the community, which the invitation and
    // the join form need. communityMemberScreen turns it on after calling this function.
    record->communityOptIn = false;
    records::StudentApplicationCase applicationCase;
    applicationCase.id = QStringLiteral("case-1");
    applicationCase.universityId = QStringLiteral("northbridge");
    applicationCase.universityName = QStringLiteral("Northbridge University");
    applicationCase.courseName = QStringLiteral("MSc Data Science");
    applicationCase.stage = QStringLiteral("Submitted");
    // Thirty days ahead, so the case is comfortably before its deadline; profileScreen adds one
    // that is due in five.
    applicationCase.deadline = now.addDays(30);
    // One document received and one pending, so the checklist shows both states.
    applicationCase.documentChecklist = {{QStringLiteral("Passport"), QStringLiteral("Received"), {}},
                                         {QStringLiteral("Transcript"), QStringLiteral("Pending"), {}}};
    record->applicationCases = {applicationCase};
    // The two entries differ in age, one day and forty, and the second also spells out its three
    // filters and the last flag, which the first leaves at their defaults.
    StoreTestAccess::setBroadcasts(
        store,
        {{"Pre-departure briefing", "Join the online briefing for September starters.", now.addDays(-1)},
         {"Visa office hours", "Our advisors answer visa questions every Thursday.", now.addDays(-40), "All",
          "All", "All", true}});
}

// The profile's student: on top of the student pages' data, a second case, a saved choice in the
// catalogue, a planner, two consultations, ticked arrival tasks and a privacy request in review.
QWidget* profileScreen() {
    // Has to come first: it assigns the list of application cases, so running it after the append
    // below would drop the Leeds case again.
    fillStudent();
    VelmoraStore& store = VelmoraScope::store();
    // The choice, the shortlist and the second case below refer to "leeds" by id, and this
    // catalogue holds that university with the matching course.
    StoreTestAccess::setUniversities(store, screenshotCatalogue());
    const std::shared_ptr<records::StudentRecord> record = store.studentByEmail(student);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    records::StudentApplicationCase leeds;
    leeds.id = QStringLiteral("case-2");
    leeds.universityId = QStringLiteral("leeds");
    leeds.universityName = QStringLiteral("University of Leeds");
    leeds.courseSlug = QStringLiteral("msc-computer-science");
    leeds.courseName = QStringLiteral("MSc Computer Science");
    leeds.stage = QStringLiteral("Offer received");
    leeds.offerStatus = QStringLiteral("Offer received");
    leeds.deadline = now.addDays(5);
    leeds.documentChecklist = {{QStringLiteral("Passport"), QStringLiteral("Received"), {}},
                               {QStringLiteral("Offer letter"), QStringLiteral("Received"), {}}};
    // Appended after the case from fillStudent, so the profile has two cases at different stages:
    // one submitted, one with an offer.
    record->applicationCases.append(leeds);
    record->assignedCounselor = QStringLiteral("grace@velmora.example");
    records::StaffAdvisor grace;
    grace.email = QStringLiteral("grace@velmora.example");
    grace.name = QStringLiteral("Grace Hopper");
    // The same address is the assigned counsellor and the staff member on the privacy request, so
    // those parts of the profile can find a name for it.
    StoreTestAccess::setStaffAdvisors(store, {grace});
    record->applicationStage = QStringLiteral("Offer received");
    // Shortlist and chosen course name the same university, which gives the comparison section a
    // complete option to show.
    record->shortlistedUniversityIds = {QStringLiteral("leeds")};
    record->selectedCourseByUniversity.set(QStringLiteral("leeds"), QStringLiteral("msc-computer-science"));
    // Filled with plausible round amounts so that the planner's sums are made of several parts and
    // not of a single figure.
    record->budgetPlanner.tuitionFee = 24500;
    record->budgetPlanner.livingCost = 12400;
    record->budgetPlanner.depositAmount = 2000;
    record->budgetPlanner.visaCost = 524;
    record->budgetPlanner.scholarshipTarget = 5000;
    record->budgetPlanner.monthlyBudget = 1100;
    record->budgetPlanner.notes = QStringLiteral("Ask about the departmental bursary.");
    // Ticks the first task whatever its name is, by using the key the checklist already holds. The
    // checklist must not be empty, or there is no first entry to read.
    record->arrivalChecklist.set(record->arrivalChecklist.begin()->first, true);
    setTwoConsultations(store, QStringLiteral("Grace Hopper"), QStringLiteral("Alan Turing"));
    records::SupportCase request;
    request.id = QStringLiteral("privacy-1");
    request.studentEmail = student;
    request.studentName = QStringLiteral("Ada Lovelace");
    request.category = QStringLiteral("Privacy & data rights");
    request.summary = QStringLiteral("Data copy or export request submitted by Ada Lovelace.");
    request.assignedStaffEmail = QStringLiteral("grace@velmora.example");
    request.assignedStaffName = QStringLiteral("Grace Hopper");
    request.status = QStringLiteral("In review");
    request.createdAt = now.addDays(-3);
    // Five seconds old, while the request itself was made three days ago; the reply is due in 27
    // days, which makes a span of 30 days from request to target.
    request.updatedAt = now.addSecs(-5);
    request.targetResponseAt = now.addDays(27);
    request.resolutionNote = QStringLiteral("We are gathering your records from the admissions team.");
    StoreTestAccess::setSupportCases(store, {request});
    return makeStudentProfilePage(student);
}

// Scrolls the profile so that the section with this title starts near the top.
QWidget* withStudent(const std::function<QWidget*()>& make) {
    // Fills the student before make runs, because the pages read the record while they are built.
    // Taking a function instead of a finished page is what keeps that order.
    fillStudent();
    return make();
}

// Scrolls the page (a scrolling list) so that the section card of that title starts near the top.
void scrollToSection(QWidget* page, const QString& title) {
    // Positions are read below, and after a resize or a new page they are right just when the
    // pending layouts have been carried out.
    ui::settleLayouts();
    // The page may be the scroll area itself, as with a scrolling tab, or may contain one, as with
    // a route that has a title bar.
    auto* area = qobject_cast<QScrollArea*>(page);
    if (!area)
        area = page->findChild<QScrollArea*>();
    // Takes the first card with that title that can be seen within the page, so a card of the same
    // title on a hidden tab is passed over. Without a match the page stays unscrolled and no
    // failure is raised.
    for (SectionCard* section : page->findChildren<SectionCard*>())
        if (area && section->titleLabel()->text() == title && section->isVisibleTo(page)) {
            // The position within the column less 20 pixels, which keeps a strip of the background
            // above the card. Near the end of the page the scroll bar stops at its maximum, so the
            // card may then stand lower.
            area->verticalScrollBar()->setValue(section->mapTo(area->widget(), QPoint()).y() - 20);
            return;
        }
}

// The support hub of a student with an open and a resolved case, and upcoming events of each kind.
QWidget* supportHubScreen() {
    // Sets the student's other data first, then the cases, the advisor and the events the hub
    // lists.
    fillStudent();
    VelmoraStore& store = VelmoraScope::store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    records::SupportCase chat;
    chat.id = QStringLiteral("case-chat");
    chat.studentEmail = student;
    chat.category = QStringLiteral("Staff chat");
    chat.summary = QStringLiteral("Student opened private chat with Velmora staff from the support hub.");
    chat.createdAt = now.addDays(-1);
    // Starts as a copy of the chat case and so keeps the student's address; the fields that differ
    // are then replaced. The chat case stays without an assignee and with the default status, the
    // visa case is assigned and resolved.
    records::SupportCase visa = chat;
    visa.id = QStringLiteral("case-visa");
    visa.category = QStringLiteral("Visa");
    visa.summary = QStringLiteral("Asked whether the bank statement must cover 28 consecutive days.");
    visa.assignedStaffEmail = QStringLiteral("alan@velmora.example");
    visa.status = QStringLiteral("Resolved");
    visa.createdAt = now.addDays(-9);
    StoreTestAccess::setSupportCases(store, {chat, visa});
    StoreTestAccess::setStaffAdvisors(
        store, {records::StaffAdvisor{"alan@velmora.example", "Alan Turing", "Visas", true, true, {}, {}}});

    // Builds a published event that many days ahead and held online. Callers change the result
    // where an event needs a link, notes or another place.
    const auto event = [&](const char* id, const char* category, const char* title, const char* summary,
                           int days, qint64 capacity) {
        records::EventWebinarRecord e;
        e.id = QString::fromUtf8(id);
        e.category = QString::fromUtf8(category);
        e.title = QString::fromUtf8(title);
        e.summary = QString::fromUtf8(summary);
        e.location = QStringLiteral("Online");
        e.startsAt = now.addDays(days);
        e.capacity = capacity;
        e.isPublished = true;
        return e;
    };
    records::EventWebinarRecord briefing =
        event("ev-visa", "Visa briefing", "Student visa briefing",
              "What to prepare before your CAS arrives, with time for questions.", 3, 40);
    briefing.meetingUrl = QStringLiteral("https://meet.velmora.example/visa-briefing");
    briefing.notes = QStringLiteral("Bring your offer letter and passport details.");
    // A small event with two places, and the one the student has booked below, so the list shows a
    // booked event next to unbooked ones.
    records::EventWebinarRecord departure =
        event("ev-departure", "Pre-departure", "Pre-departure evening",
              "Packing, the first week and getting from the airport to your halls.", 10, 2);
    records::EventWebinarRecord openDay = event("ev-open-day", "Open day", "Leeds virtual open day",
                                                "Meet the admissions team and current students.", 17, 60);
    // Replaces the "Online" that the helper puts into each event, so one entry shows a real place.
    openDay.location = QStringLiteral("University of Leeds");
    StoreTestAccess::setEvents(store, {briefing, departure, openDay});
    // Refers to the departure event by id, which must stay the same as the one given above.
    store.studentByEmail(student)->bookedEventIds = {QStringLiteral("ev-departure")};
    return scrollingStudentPage(new StudentSupportHub(student));
}

// The community of a member, with posts in the first group: a pinned one, a long one, a recent one.
QWidget* communityMemberScreen() {
    // Called before the opt-in is set, because fillStudent sets the opt-in to false and would undo
    // the membership.
    fillStudent();
    VelmoraStore& store = VelmoraScope::store();
    store.studentByEmail(student)->communityOptIn = true;
    store.studentByEmail(student)->communityNickname = QStringLiteral("Ada");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Builds a post in the group for Nigeria, in line with the country of origin that fillStudent
    // gives the student. The age is in seconds: 1200 is twenty minutes, 3 * 3600 three hours and 5
    // * 86400 five days.
    const auto post = [&](const char* id, const char* author, const char* text, qint64 secondsAgo,
                          bool pinned) {
        records::CommunityPost p;
        p.id = QString::fromUtf8(id);
        p.groupId = QStringLiteral("origin-nigeria");
        p.groupLabel = QStringLiteral("Nigeria students");
        p.authorLabel = QString::fromUtf8(author);
        p.text = QString::fromUtf8(text);
        p.createdAt = now.addSecs(-secondsAgo);
        p.isPinned = pinned;
        return p;
    };
    // Listed from newest to oldest, with the pinned post being the oldest, so its place in the
    // feed shows the effect of pinning rather than of its date.
    StoreTestAccess::setCommunityPosts(
        store,
        {post("p-3", "Tunde", "Is anyone else flying from Lagos to Manchester on the 14th of September?",
              1200, false),
         post("p-2", "Chioma",
              "Tip for the first week: register with a GP as soon as you have your university address, "
              "open your bank account with the letter from the student office, and buy the railcard "
              "before your first long trip. It saved me a lot in the first month.",
              3 * 3600, false),
         post("p-1", "Velmora Team", "Welcome! Read the arrival guide in UK Life before you travel.",
              5 * 86400, true)});
    return buildStudentStandaloneRoute(makeStudentCommunityPage(student), QStringLiteral("Community"));
}

// The staff overview with broadcasts (one pinned, for a narrower audience) and bookings to review.
QWidget* staffOverviewScreen(bool mainAdmin) {
    // Sets no session: the flag passed to the tab decides between the administrator's view and the
    // staff member's, over the same broadcasts and bookings.
    VelmoraStore& store = VelmoraScope::store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    records::BroadcastMessage pinned;
    pinned.title = QStringLiteral("CAS interviews this week");
    pinned.detail = QStringLiteral("Students with a CAS interview should book a practice session with their "
                                   "advisor before Friday.");
    pinned.createdAt = now.addSecs(-3600);
    // Two filters narrow the audience of this broadcast, while the second one keeps the default
    // filters; the picture shows both kinds.
    pinned.stageFilter = QStringLiteral("CAS and visa");
    pinned.countryFilter = QStringLiteral("Nigeria");
    pinned.pinned = true;
    records::BroadcastMessage everyone;
    everyone.title = QStringLiteral("September intake checklist");
    everyone.detail = QStringLiteral("Upload your passport and financial evidence.");
    everyone.createdAt = now.addDays(-2);
    StoreTestAccess::setBroadcasts(store, {pinned, everyone});
    // Gives the overview one scheduled and one cancelled booking. The staff names are just part of
    // the slot text here, as no advisors are set for them.
    setTwoConsultations(store, QStringLiteral("Bo Chen"), QStringLiteral("Amy Shaw"));
    return scrollingStudentPage(new StaffOverviewTab(mainAdmin));
}

// The catalogue tab of the main administrator or a staff member over the small catalogue, grown with a
// draft, a picture and names too long for a phone's line; listings published and draft.
QWidget* staffCatalogueScreen(bool mainAdmin, bool accommodation = false) {
    VelmoraStore& store = VelmoraScope::store();
    // Puts the session in place directly, without a sign-in against the backend; the address
    // follows the same flag as the view, and the role is staff in both cases.
    StoreTestAccess::setSession(store, mainAdmin ? QStringLiteral("admin@velmora.example")
                                                 : QStringLiteral("lee@velmora.example"),
                                records::UserRole::staff);
    // A fresh copy of the small catalogue, so the changes by position below do not reach other
    // screens: 0 is the first London university, 1 becomes a draft and 4 is Leeds.
    QList<records::University> catalogue = screenshotCatalogue();
    catalogue[0].imageUrl = QStringLiteral("https://example.com/ucl.png");
    catalogue[1].isPublished = false;
    // The course is copied out, given its extra requirement and put back with set, which replaces
    // the entry at position 0 as a whole.
    records::Course demanding = catalogue[0].courses[0];
    demanding.academicRequirements = QStringLiteral("2:1 in a quantitative subject");
    catalogue[0].courses.set(0, std::move(demanding));
    // A copy of Leeds with its five courses but an id of its own. It is appended at the end
    // because scrollToLastUniversity goes to the last card.
    records::University longName = catalogue[4];
    longName.id = QStringLiteral("long");
    // The last word is long and without a break, as is the city below, so wrapping at spaces alone
    // cannot fit them into a narrow column.
    longName.name = QStringLiteral("The Royal Metropolitan Institute of Interdisciplinaryandcomparativestudies");
    longName.city = QStringLiteral("Newcastleupontyneandgatesheadmetropolitanarea");
    catalogue.append(longName);
    StoreTestAccess::setUniversities(store, catalogue);
    // Builds a listing in which just id, title, city, publication and picture vary; an empty image
    // text leaves the listing without a picture.
    const auto listing = [](const char* id, const char* title, const char* city, bool published,
                            const char* image) {
        records::AccommodationListing made;
        made.id = id;
        made.title = title;
        made.city = city;
        made.type = "Studio";
        made.price = "GBP 245/week";
        made.isPublished = published;
        made.imageUrl = image;
        return made;
    };
    StoreTestAccess::setAccommodations(
        store, {listing("a1", "Unite Students Stratford One", "London", true, "https://example.com/room.png"),
                listing("a2", "Riverside House", "Leeds", false, ""),
                listing("a3", "Chapter Kings Cross with a very long listing title for the phone", "London", true,
                        "")});
    // No error and a load that ended now, together with the loaded flag: this is the state of a
    // tab whose catalogue arrived normally.
    StoreTestAccess::setCatalogLoadState(store, std::nullopt, QDateTime::currentDateTimeUtc());
    StoreTestAccess::setCatalogLoaded(store, true);
    auto* section = new StaffCatalogAdminSection;
    // The section opens on universities by itself, so the other kind is chosen before the page is
    // handed over and is in place for the first picture.
    if (accommodation)
        section->chooseKind(StaffCatalogAdminSection::accommodationKind);
    return scrollingStudentPage(section);
}

// The tab after a live load that failed, a few minutes after the last one that worked.
QWidget* staffCatalogueSyncErrorScreen() {
    // Reuses the working screen for the session and the page, then empties the lists and sets the
    // error over it.
    QWidget* page = staffCatalogueScreen(false);
    VelmoraStore& store = VelmoraScope::store();
    // Both lists are emptied so that the error is shown with nothing behind it to fall back on.
    StoreTestAccess::setUniversities(store, {});
    StoreTestAccess::setAccommodations(store, {});
    StoreTestAccess::setCatalogLoadState(
        store,
        QStringLiteral("The live catalogue could not be loaded right now. Check the connection or try again in a "
                       "moment."),
        QDateTime::currentDateTimeUtc().addSecs(-300));
    // The page was built before these changes, so the store has to announce them for the tab to
    // redraw. The 300 seconds above place the last good load five minutes ago.
    Q_EMIT store.changed();
    return page;
}

// Scrolls the tab to its last university, whose name and city are too long for a phone's line.
void scrollToLastUniversity(QWidget* page) {
    auto* area = qobject_cast<QScrollArea*>(page);
    auto* section = page->findChild<StaffCatalogAdminSection*>();
    // Leaves the page as it is when the tab has no scroll area or no cards, since asking an empty
    // list for its last card is not allowed.
    if (!area || !section || section->universityCards().isEmpty())
        return;
    UniversityAdminCard* card = section->universityCards().last();
    // As in the other scroll helpers the card's place in the column is used, less 20 pixels of
    // space above it.
    area->verticalScrollBar()->setValue(card->mapTo(area->widget(), QPoint()).y() - 20);
}

// Opens the course list of the first university.
void openFirstCourseList(QWidget* page) {
    auto* section = page->findChild<StaffCatalogAdminSection*>();
    if (!section || section->universityCards().isEmpty())
        return;
    UniversityAdminCard* card = section->universityCards().first();
    // Runs once at each size on the same page, so the list is opened just when no rows are there.
    // Without the check the second run would toggle it shut before the phone picture.
    if (card->courseRows().isEmpty())
        card->toggleCourses();
}

// The Consults tab of a staff member (or the main administrator): three advisors' calendars, one of them
// the viewer's with a closed slot and a long label, and bookings of each topic, one cancelled.
QWidget* staffConsultsScreen(const QString& viewer) {
    // The viewer decides what the tab offers: the pictures use Grace, who has a calendar here, and
    // the administrator's address, which has none.
    VelmoraStore& store = VelmoraScope::store();
    StoreTestAccess::setSession(store, viewer, records::UserRole::staff);
    const QString grace = QStringLiteral("grace@velmora.example");
    const QString alan = QStringLiteral("alan@velmora.example");
    const QString amy = QStringLiteral("amy@velmora.example");
    // Three advisors with different specialties, of whom Alan differs from the others in the last
    // flag, so the rows do not look the same.
    StoreTestAccess::setStaffAdvisors(
        store, {records::StaffAdvisor{grace, "Grace Hopper", "Admissions", true, true, {}, {}},
                records::StaffAdvisor{alan, "Alan Turing", "Visas", true, false, {}, {}},
                records::StaffAdvisor{amy, "Amy Shaw", "Accommodation", true, true, {}, {}}});
    records::ConsultationAvailabilityConfig availability;
    availability.guidanceNote =
        QStringLiteral("Sessions run on video; the link arrives by e-mail a day ahead.");
    // Grace and Alan have calendars here and Amy has none. Each calendar has a slot marked false
    // next to slots marked true, and Grace's third label is long enough to test wrapping at the
    // phone's width.
    availability.staffCalendars = {
        {grace,
         "Grace Hopper",
         {{"g-1", "Monday, 10:00 AM", true},
          {"g-2", "Wednesday, 11:30 AM", true},
          {"g-3", "Thursday evening, after the pre-departure briefing for the September intake, 6:30 PM",
           true},
          {"g-4", "Friday, 4:00 PM", false}}},
        {alan, "Alan Turing", {{"a-1", "Tuesday, 2:00 PM", true}, {"a-2", "Thursday, 9:00 AM", false}}},
    };
    StoreTestAccess::setConsultationAvailability(store, availability);
    // Fills in just what a booking row shows. The slot text carries the staff name after " · ",
    // spelled as in the advisors above.
    const auto booking = [](const char* id, const char* name, const char* topic, const char* slot,
                            const char* status) {
        records::ConsultationRecord record;
        record.id = QString::fromUtf8(id);
        record.studentName = QString::fromUtf8(name);
        record.topic = QString::fromUtf8(topic);
        record.timeSlot = QString::fromUtf8(slot);
        record.status = QString::fromUtf8(status);
        return record;
    };
    // The ids count down from c6 to c1, with the newest booking first. The set covers scheduled,
    // cancelled and completed bookings and four topics, which gives the tab's counts and filters
    // different values to show.
    StoreTestAccess::setConsultations(
        store,
        {booking("c6", "Ada Lovelace", "Visa guidance", "Monday, 10:00 AM · Grace Hopper", "Scheduled"),
         booking("c5", "Tunde Bakare", "University & course guidance", "Tuesday, 2:00 PM · Alan Turing",
                 "Scheduled"),
         booking("c4", "Chioma Eze", "Document review", "Wednesday, 11:30 AM · Grace Hopper", "Scheduled"),
         booking("c3", "Li Wei", "University & course guidance", "Monday, 10:00 AM · Grace Hopper",
                 "Cancelled"),
         booking("c2", "Maria Gonzalez", "Visa guidance", "Thursday, 9:00 AM · Alan Turing", "Scheduled"),
         booking("c1", "Sam Okafor", "Post-offer support", "Friday, 4:00 PM · Grace Hopper", "Completed")});
    return scrollingStudentPage(new StaffConsultationsTab);
}

void openAvailabilityDialog(QWidget* page) {
    // Goes through the tab's own button instead of opening the dialog directly, so the dialog gets
    // the same viewer and calendars as in use.
    page->findChild<StaffConsultationsTab*>()->manageButton()->click();
}

// The Team tab of a consultancy with five advisors: three online (one on hold), two offline, with open
// cases; shown standalone in a scrolling column as the shell shows it.
QWidget* staffTeamScreen() {
    // Sets up what the status and advisor sections compare: whether people are online, whether
    // they take cases and how many they have.
    VelmoraStore& store = VelmoraScope::store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Availability and presence are separate flags. Bo is online but not available and Kofi is
    // available but offline, so the two cannot be mistaken for one another in the picture.
    const auto advisor = [&](const char* email, const char* name, const char* specialty, bool available,
                             bool online, qint64 secondsAgo) {
        return records::StaffAdvisor{QString::fromUtf8(email),
                                     QString::fromUtf8(name),
                                     QString::fromUtf8(specialty),
                                     available,
                                     online,
                                     now.addSecs(-secondsAgo),
                                     std::nullopt};
    };
    StoreTestAccess::setStaffAdvisors(
        store, {advisor("amy@velmora.example", "Amy Shaw", "Visa", true, true, 60),
                advisor("bo@velmora.example", "Bo Chen", "Accommodation", false, true, 900),
                advisor("grace@velmora.example", "Grace Hopper", "Admissions", true, true, 30),
                advisor("kofi@velmora.example", "Kofi Mensah", "Jobs", true, false, 3 * 86400),
                advisor("lena@velmora.example", "Lena Fischer", "Documents", false, false, 8 * 3600)});
    QList<records::SupportCase> cases;
    // An entry per case: Amy gets two, Bo, Grace and Kofi one each, and Lena none, so the workload
    // differs between advisors and includes an empty one.
    const char* assignees[] = {"amy@velmora.example", "amy@velmora.example", "bo@velmora.example",
                               "grace@velmora.example", "kofi@velmora.example"};
    for (const char* assignee : assignees) {
        records::SupportCase c;
        // Numbered by the length of the list before the append, so the ids run from case-0 to
        // case-4 without repeats.
        c.id = QStringLiteral("case-%1").arg(cases.size());
        c.studentEmail = student;
        c.category = QStringLiteral("Visa");
        c.assignedStaffEmail = QString::fromUtf8(assignee);
        c.status = QStringLiteral("Open");
        c.createdAt = now;
        cases.append(c);
    }
    StoreTestAccess::setSupportCases(store, cases);
    // Set explicitly, so the assignment mode in the picture does not depend on the store's
    // default.
    StoreTestAccess::setSupportAssignmentMode(store, records::SupportAssignmentMode::roundRobin);
    return scrollingStudentPage(new StaffTeamTab);
}

// Without an advisor the dialog is the one for adding, with an advisor the one for managing that
// person. The value is moved into the task, which goes on living after this function has returned.
void openAdvisorDialog(QWidget* page, std::optional<records::StaffAdvisor> advisor) {
    VelmoraScope::store().startDetached(AdvisorAdminDialog::open(page, std::move(advisor)),
                                        QStringLiteral("ScreenshotTest"), QStringLiteral("Advisor dialog"));
}

// The staff notifications and settings pages of Grace: cases assigned to her (one a privacy request),
// a shared chat request, a colleague's case, and her tasks of each priority.
const QString staffViewer = QStringLiteral("grace@velmora.example");

QWidget* staffUpdatesScreen() {
    // Mixes cases that concern the viewer with one that belongs to a colleague, so the picture
    // shows what the page does with both.
    VelmoraStore& store = VelmoraScope::store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto supportCase = [&](const char* id, const char* name, const char* category, const char* summary,
                                 const QString& assignee, const char* status, qint64 secondsAgo) {
        records::SupportCase c;
        c.id = QString::fromUtf8(id);
        c.studentEmail = QString::fromUtf8(id) + QStringLiteral("@student.example");
        c.studentName = QString::fromUtf8(name);
        c.category = QString::fromUtf8(category);
        c.summary = QString::fromUtf8(summary);
        c.assignedStaffEmail = assignee;
        c.status = QString::fromUtf8(status);
        c.createdAt = now.addSecs(-secondsAgo);
        return c;
    };
    StoreTestAccess::setSupportCases(
        store,
        {supportCase("ben", "Ben Okafor", "Staff chat",
                     "Student opened private chat with Velmora staff from the support hub.", {}, "Open", 240),
         supportCase("ada", "Ada Lovelace", "Visa",
                     "Asked whether the bank statement must cover 28 consecutive days.", staffViewer,
                     "In progress", 3 * 3600),
         supportCase("chioma", "Chioma Eze", "Privacy & data rights",
                     "Data copy or export request submitted by Chioma Eze.", staffViewer, "Open", 2 * 86400),
         supportCase("dev", "Dev Patel", "Accommodation", "Needs a room near campus from September.",
                     staffViewer, "Waiting", 5 * 86400),
         supportCase("tunde", "Tunde Bello", "Admissions", "Asked for the deposit deadline.",
                     QStringLiteral("alan@velmora.example"), "Open", 3600)});
    // Builds a task of the viewer's that is due the given number of days from now.
    const auto task = [&](const char* id, const char* title, const char* detail, const char* priority,
                          const char* status, int dueInDays) {
        records::StaffTaskEntry t;
        t.id = QString::fromUtf8(id);
        t.title = QString::fromUtf8(title);
        t.detail = QString::fromUtf8(detail);
        t.assignedToEmail = staffViewer;
        t.priority = QString::fromUtf8(priority);
        t.status = QString::fromUtf8(status);
        t.deadline = now.addDays(dueInDays);
        return t;
    };
    // High, medium and low priority, paired with an open, a waiting and a finished status, and due
    // in one, three and four days.
    StoreTestAccess::setStaffTasks(
        store,
        {task("t1", "Check Ada's financial evidence", "Bank statement and sponsor letter for the CAS.",
              "High", "Open", 1),
         task("t2", "Call Dev about halls", "Compare the two offers from the partner feed.", "Medium",
              "Waiting", 3),
         task("t3", "Send the visa briefing slides", "To everyone booked on Thursday.", "Low", "Done", 4)});
    // Returned without a scrolling wrapper, unlike the tabs: scrollToSection then finds the scroll
    // area inside the page.
    return new StaffUpdatesPage(staffViewer);
}

QWidget* staffSettingsScreen() {
    // The page is about the viewer's own profile, so the viewer has to be among the advisors with
    // a name and specialty to show.
    StoreTestAccess::setStaffAdvisors(
        VelmoraScope::store(),
        {records::StaffAdvisor{staffViewer, "Grace Hopper", "Visa", true, true, {}, {}}});
    return new StaffProfilePage(staffViewer);
}

// The support tab of a staff member with an assigned case, an overdue privacy request and a shared chat
// request, over a community with a hidden reported post, a pinned one and a plain one.
QWidget* staffSupportScreen() {
    // Supplies both halves of the tab, the inbox of cases and the posts to moderate, for the same
    // viewer.
    VelmoraStore& store = VelmoraScope::store();
    records::StaffAdvisor advisor;
    advisor.email = staffViewer;
    advisor.name = QStringLiteral("Grace Hopper");
    StoreTestAccess::setStaffAdvisors(store, {advisor});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The assignee's name is filled in just when there is an address, so the shared request has
    // neither. The age is given in hours and turned into seconds.
    const auto supportCase = [&](const char* id, const char* name, const char* category, const char* summary,
                                 const QString& assignee, const char* status, qint64 hoursAgo) {
        records::SupportCase c;
        c.id = QString::fromUtf8(id);
        c.studentEmail = student;
        c.studentName = QString::fromUtf8(name);
        c.category = QString::fromUtf8(category);
        c.summary = QString::fromUtf8(summary);
        c.assignedStaffEmail = assignee;
        c.assignedStaffName = assignee.isEmpty() ? QString() : advisor.name;
        c.status = QString::fromUtf8(status);
        c.createdAt = now.addSecs(-hoursAgo * 3600);
        return c;
    };
    // Made 24 * 40 hours ago, which is 40 days, with a target six days in the past: the reply was
    // due 34 days after the request. The update three hours ago shows that work is going on all
    // the same.
    records::SupportCase privacy = supportCase("case-privacy", "Ada Lovelace", "Privacy & data rights",
                                               "Data copy or export request submitted by Ada Lovelace.",
                                               staffViewer, "In review", 24 * 40);
    privacy.targetResponseAt = now.addDays(-6);
    privacy.updatedAt = now.addSecs(-3 * 3600);
    StoreTestAccess::setSupportCases(
        store,
        {supportCase("case-visa", "Ada Lovelace", "Visa",
                     "Needs help with the financial evidence for the CAS.", staffViewer, "In progress", 2),
         privacy,
         supportCase("case-chat", "Tunde Bakare", "Staff chat",
                     "Asked for a human reply about the accommodation deposit.", QString(), "Open", 5)});
    // Three flags and counts decide how a post looks to a moderator: hidden, pinned and the number
    // of reports.
    const auto post = [&](const char* id, const char* author, const char* text, qint64 hoursAgo, bool hidden,
                          bool pinned, qint64 reports) {
        records::CommunityPost p;
        p.id = QString::fromUtf8(id);
        p.groupId = QStringLiteral("origin-nigeria");
        p.groupLabel = QStringLiteral("Nigeria students");
        p.authorLabel = QString::fromUtf8(author);
        p.text = QString::fromUtf8(text);
        p.createdAt = now.addSecs(-hoursAgo * 3600);
        p.isHidden = hidden;
        p.isPinned = pinned;
        p.reportCount = reports;
        return p;
    };
    // The first post is hidden with three reports, the second pinned and 120 hours, or five days,
    // old, and the third has nothing special, which gives the moderation list one post of each
    // sort.
    StoreTestAccess::setCommunityPosts(
        store, {post("p-1", "Tunde", "Message me on my number for cheap flights!", 1, true, false, 3),
                post("p-2", "Velmora Team", "Welcome! Read the arrival guide in UK Life before you travel.",
                     120, false, true, 0),
                post("p-3", "Chioma", "Register with a GP as soon as you have your university address.", 3,
                     false, false, 0)});
    return scrollingStudentPage(new StaffSupportTab(staffViewer));
}

const QList<Screen>& screens() {
    using records::LegalDocumentKind;
    using records::UserRole;
    // Built once, at the first call, and kept for the program's life. The rows hold functions, so
    // building the list neither creates widgets nor touches the store; that happens row by row in
    // shootAll.
    static const QList<Screen> all = {
        {"launch-animation", [] { return new AppLaunchExperience; }},
        {"start-up", [] { return new StartupPage; }},
        {"role-gateway", [] { return new RoleGatewayPage; }},
        {"sign-in-student", [] { return new LoginPage(UserRole::student); }},
        {"sign-in-staff", [] { return new LoginPage(UserRole::staff); }},
        {"registration", [] { return new StudentRegisterPage; }},
        {"legal-privacy", [] { return new LegalDocumentPage(LegalDocumentKind::privacy); }},
        {"legal-terms", [] { return new LegalDocumentPage(LegalDocumentKind::terms); }},
        {"legal-disclaimer", [] { return new LegalDocumentPage(LegalDocumentKind::disclaimer); }},
        {"legal-takedown", [] { return new LegalDocumentPage(LegalDocumentKind::takedown); }},
        {"staff-second-factor-gate",
         [] { return new StaffMfaRequiredScaffold(QStringLiteral("grace@velmora.example"), false); }},
        {"student-shell", [] { return new StudentShell(student); }},
        {"student-home", studentHome},
        {"student-home-tasks", studentHome, scrollToFirstSection},
        {"student-documents",
         [] {
             // The uploads are made while the argument is worked out, so they are in the store
             // before the documents page is constructed.
             return buildStudentStandaloneRoute(new DocumentSupportPage(studentWithDocuments()),
                                                QStringLiteral("Documents"));
         }},
        {"consultation", consultationScreen},
        {"consultation-reschedule", consultationScreen, nullptr, openRescheduleDialog},
        {"consultation-cancel-confirmation", consultationScreen, nullptr, askToCancelConsultation},
        {"accommodation-search",
         [] { return buildStudentStandaloneRoute(new AccommodationPage(student), QStringLiteral("Stay")); }},
        {"accommodation-price-refused",
         [] { return buildStudentStandaloneRoute(new AccommodationPage(student), QStringLiteral("Stay")); },
         nullptr,
         [](QWidget* route) {
             // The route wraps the page in a frame, so the page is looked up inside it. This step
             // sits in then and so runs once, after which the refusal stays visible through both
             // sizes.
             auto* page = route->findChild<AccommodationPage*>();
             page->maximumField()->setText(QStringLiteral("abc"));
             // The text was set by code and not typed, so the submission is signalled by hand to
             // make the page check "abc" as a price.
             Q_EMIT page->maximumField()->submitted();
         }},
        {"accommodation-detail",
         [] {
             // Copied, because both the page and the route's title use it. The repository must
             // have at least one listing.
             const records::AccommodationListing listing = accommodationRepository().first();
             return buildStudentStandaloneRoute(new AccommodationDetailPage(listing, student), listing.title);
         }},
        {"staff-overview-admin", [] { return staffOverviewScreen(true); }},
        {"staff-overview-admin-catalogue", [] { return staffOverviewScreen(true); },
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Immediate action queue")); }},
        {"staff-overview-staff", [] { return staffOverviewScreen(false); },
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Immediate action queue")); }},
        {"staff-course-pack-help", [] { return staffOverviewScreen(true); }, nullptr,
         [](QWidget* page) {
             // Opened over the finished overview and left running; the task ends when shootAll
             // finishes the dialog after the second picture.
             VelmoraScope::store().startDetached(CoursePackHelpDialog::open(page),
                                                 QStringLiteral("ScreenshotTest"),
                                                 QStringLiteral("Course pack help failed"));
         }},
        {"staff-course-csv-help", [] { return staffOverviewScreen(true); }, nullptr,
         [](QWidget* page) {
             VelmoraScope::store().startDetached(CsvImportHelpDialog::open(page),
                                                 QStringLiteral("ScreenshotTest"),
                                                 QStringLiteral("Course CSV help failed"));
         }},
        {"staff-course-json-help", [] { return staffOverviewScreen(true); }, nullptr,
         [](QWidget* page) {
             VelmoraScope::store().startDetached(JsonImportHelpDialog::open(page),
                                                 QStringLiteral("ScreenshotTest"),
                                                 QStringLiteral("Course JSON help failed"));
         }},
        {"staff-notifications", staffUpdatesScreen},
        {"staff-notifications-tasks", staffUpdatesScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Staff tasks")); }},
        {"staff-settings", staffSettingsScreen},
        {"staff-settings-access", staffSettingsScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Workspace access")); }},
        {"success-wall", [] { return new SuccessStoriesPage; }},
        {"private-chat-student", [] { return chatWithAda(false); }},
        {"private-chat-staff", [] { return chatWithAda(true); }},
        {"explore-results",
         [] {
             prepareExplore(VelmoraScope::store());
             return buildStudentStandaloneRoute(new StudentExplorePage(student), QStringLiteral("Explore"));
         }},
        {"explore-none",
         [] {
             // Empties the catalogue explicitly: the screens before this one have filled the
             // shared store, and the page should show its message for no results.
             StoreTestAccess::setUniversities(VelmoraScope::store(), {});
             return buildStudentStandaloneRoute(new StudentExplorePage(student), QStringLiteral("Explore"));
         }},
        {"explore-catalogue-sync",
         [] {
             VelmoraStore& store = VelmoraScope::store();
             // The catalogue is present, so the results stay on the page together with the error
             // about the last live load.
             prepareExplore(store);
             StoreTestAccess::setCatalogLoadState(
                 store,
                 QStringLiteral("The live catalogue could not be loaded right now. Check the connection or "
                                "try again in a moment."),
                 cloud::Clock::dateTime().addSecs(-300));
             // The page is built after the load state is set and so starts with the notice,
             // without a notification from the store.
             return buildStudentStandaloneRoute(new StudentExplorePage(student), QStringLiteral("Explore"));
         },
         [](QWidget* page) {
             // Needed before the card's position is read, as the width has just changed. The
             // scroll area is looked up inside the route, and the card is placed 20 pixels below
             // its top.
             ui::settleLayouts();
             auto* card = page->findChild<CatalogSyncCard*>();
             auto* area = page->findChild<QScrollArea*>();
             area->verticalScrollBar()->setValue(card->mapTo(area->widget(), QPoint()).y() - 20);
         }},
        {"university-detail",
         [] {
             // The university passed to the page is the first of a new copy of the catalogue,
             // "ucl", the same one that prepareExplore shortlists and gives a chosen course.
             prepareExplore(VelmoraScope::store());
             return new UniversityDetailPage(student, screenshotCatalogue().first(), QStringLiteral("data"));
         }},
        {"student-uk-life-travel-cards",
         [] {
             return withStudent([] { return scrollingStudentPage(new PostArrivalSupportPage(student)); });
         }},
        {"student-uk-life-support",
         [] { return withStudent([] { return scrollingStudentPage(new PostArrivalSupportPage(student)); }); },
         [](QWidget* page) {
             ui::settleLayouts();
             // Found by object name since the card has no class of its own to look for; the 12 is
             // the margin kept around it.
             QWidget* card = page->findChild<QWidget*>(QStringLiteral("postArrivalSupportCard"));
             ui::bringIntoView(card, 12);
         }},
        {"student-uk-life-railcards",
         [] { return withStudent([] { return scrollingStudentPage(new PostArrivalSupportPage(student)); }); },
         [](QWidget* page) {
             // The mode is chosen in the step below this one, which shootAll runs earlier, so the
             // railcards are already showing when the banner is brought into view at each size.
             ui::settleLayouts();
             ui::bringIntoView(page->findChild<PostArrivalSupportPage*>()->banner(), 120);
         },
         [](QWidget* page) {
             // Done once per screen through the mode's own button, so the page changes over as it
             // would for a user.
             page->findChild<PostArrivalSupportPage*>()
                 ->modeButton(PostArrivalSupportPage::Mode::railcards)
                 ->click();
         }},
        {"student-notifications",
         [] { return withStudent([] { return makeStudentNotificationsPage(student); }); }},
        {"student-budget-dialog",
         [] { return withStudent([] { return makeStudentNotificationsPage(student); }); }, nullptr,
         [](QWidget* page) {
             // Just some amounts are set, which leaves other fields at their defaults. The living
             // cost of 12000.4 has a fraction, so the picture shows how the dialog writes an
             // amount that is not whole.
             records::BudgetPlannerProfile planner;
             planner.tuitionFee = 18500;
             planner.livingCost = 12000.4;
             planner.notes = QStringLiteral("Ask about the departmental bursary.");
             // The save callback is a coroutine that ends at once, so nothing is written even if
             // the dialog were to save.
             VelmoraScope::store().startDetached(
                 BudgetPlannerDialog::open(
                     page, planner, [](records::BudgetPlannerProfile) -> QCoro::Task<void> { co_return; }),
                 QStringLiteral("ScreenshotTest"), QStringLiteral("Budget dialog"));
         }},
        {"student-support-hub", supportHubScreen},
        {"student-support-hub-cases", supportHubScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Open support cases")); }},
        {"student-support-hub-events", supportHubScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Events and webinars")); }},
        {"student-community-invitation",
         [] {
             // The student is filled in with the opt-in off, which is what makes the community
             // page show its invitation.
             return withStudent([] {
                 return buildStudentStandaloneRoute(makeStudentCommunityPage(student),
                                                    QStringLiteral("Community"));
             });
         }},
        {"student-profile", profileScreen},
        {"student-profile-journey", profileScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Automated reminders")); }},
        {"student-profile-comparison", profileScreen,
         [](QWidget* page) {
             scrollToSection(page, QStringLiteral("Compare your university and course options"));
         }},
        {"student-profile-account", profileScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Privacy and data controls")); }},
        {"student-profile-preferences", profileScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Account security and preferences")); }},
        {"student-profile-tasks", profileScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Privacy request tracker")); }},
        {"student-profile-consultations", profileScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Booked consultations")); }},
        {"student-privacy-request-dialog", profileScreen, nullptr,
         [](QWidget* page) {
             // Starts the request from the page, as its own button would, and leaves it waiting at
             // the dialog so that the dialog can be photographed.
             VelmoraScope::store().startDetached(page->findChild<StudentProfilePage*>()->requestPrivacyAction(
                                                     QStringLiteral("Data copy or export request")),
                                                 QStringLiteral("ScreenshotTest"),
                                                 QStringLiteral("Privacy dialog"));
         }},
        {"student-community-join-form",
         [] {
             return withStudent([] {
                 return buildStudentStandaloneRoute(makeStudentCommunityPage(student),
                                                    QStringLiteral("Community"));
             });
         },
         [](QWidget* page) {
             ui::settleLayouts();
             // The button stands at the end of the form, so bringing it into view with a margin of
             // 120 shows the fields just above it too.
             ui::bringIntoView(page->findChild<StudentCommunityPage*>()->joinButton(), 120);
         }},
        {"student-community-joined", communityMemberScreen},
        {"student-community-feed", communityMemberScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Nigeria students feed")); }},
        {"staff-catalogue-universities", [] { return staffCatalogueScreen(false); }},
        {"staff-catalogue-admin-universities", [] { return staffCatalogueScreen(true); }},
        {"staff-catalogue-accommodation", [] { return staffCatalogueScreen(false, true); }},
        {"staff-catalogue-admin-accommodation", [] { return staffCatalogueScreen(true, true); }},
        {"staff-catalogue-long-names", [] { return staffCatalogueScreen(true); }, scrollToLastUniversity},
        {"staff-catalogue-courses", [] { return staffCatalogueScreen(false); }, openFirstCourseList},
        {"staff-catalogue-sync-error", staffCatalogueSyncErrorScreen},
        {"staff-consults", [] { return staffConsultsScreen(QStringLiteral("grace@velmora.example")); }},
        {"staff-consults-availability",
         [] { return staffConsultsScreen(QStringLiteral("grace@velmora.example")); },
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Student booking availability")); }},
        {"staff-consults-admin-availability",
         [] { return staffConsultsScreen(QStringLiteral("admin@velmora.example")); },
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Student booking availability")); }},
        {"staff-availability-dialog",
         [] { return staffConsultsScreen(QStringLiteral("grace@velmora.example")); }, nullptr,
         openAvailabilityDialog},
        {"staff-availability-dialog-selector",
         [] { return staffConsultsScreen(QStringLiteral("admin@velmora.example")); }, nullptr,
         openAvailabilityDialog},
        {"staff-team", staffTeamScreen},
        {"staff-team-status", staffTeamScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Live team status")); }},
        {"staff-team-advisors", staffTeamScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Manage advisors")); }},
        {"staff-advisor-add-dialog", staffTeamScreen, nullptr,
         [](QWidget* page) { openAdvisorDialog(page, std::nullopt); }},
        {"staff-advisor-manage-dialog", staffTeamScreen, nullptr,
         [](QWidget* page) {
             // Position 1 is Bo in the list set by staffTeamScreen. It is a copy, so the changed
             // specialty appears in the dialog while the store and the tab behind it keep the old
             // one.
             records::StaffAdvisor bo = VelmoraScope::store().staffAdvisors().at(1);
             bo.specialty = QStringLiteral("Career coaching");
             openAdvisorDialog(page, bo);
         }},
        {"staff-support", staffSupportScreen},
        {"staff-support-inbox", staffSupportScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Support inbox")); }},
        {"staff-support-moderation", staffSupportScreen,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Community moderation")); }},
    };
    return all;
}

// The staff workspace over the consultancy, signed in as email, on the destination at index.
std::function<QWidget*()> staffWorkspace(const QString& email, int index = 0) {
    // Returns a function and does no work yet. Address and index are captured by value, as the
    // result is kept in a static list long after the arguments are gone.
    return [email, index] {
        VelmoraStore& store = VelmoraScope::store();
        // An empty optional also counts as different, so nobody signed in leads straight to the
        // sign-in. Rows for the same person share one session; a change of person signs the old
        // one out first.
        if (store.currentEmail() != email) {
            if (store.currentEmail())
                await(store.signOut());
            await(store.signInStaff(email, QString::fromUtf8(consultancy::password)));
        }
        auto* dashboard = new StaffDashboard(email);
        // The dashboard may be showing something other than the shell; the destination is then
        // left alone and the picture shows that view.
        if (auto* shell = qobject_cast<StaffShell*>(dashboard->shownView()))
            shell->openDestination(index);
        return static_cast<QWidget*>(dashboard);
    };
}

// The students tab once its cards in view have their download addresses, as a member sees it a moment
// after opening it.
void settleStudentDocuments(QWidget* page) {
    // Waits on the students tabs found in the page; where there are none, as when another
    // destination is open, it returns at once.
    for (StaffStudentsTab* tab : page->findChildren<StaffStudentsTab*>()) {
        // Renders the list right away instead of waiting for a paint event, so the cards in view
        // have been drawn before their documents are looked at.
        tab->list()->grab();
        // Runs the event loop for up to five seconds while it asks again and again, which gives
        // the answers from the backend a chance to arrive.
        const bool settled = QTest::qWaitFor(
            [tab] {
                // Looks through the uploaded and the shared documents of the cards alike. One that
                // is still loading is enough to go on waiting; another state counts as settled,
                // whatever it is.
                for (const StudentCard& card : tab->list()->cards()->rows())
                    for (const QList<StudentCardDocument>* documents : {&card.uploads, &card.shared})
                        for (const StudentCardDocument& document : *documents)
                            if (document.state == StudentCardDocument::State::loading)
                                return false;
                return true;
            },
            5000);
        // An expectation and not an assertion, so the picture is still taken after a timeout and
        // shows which document was stuck.
        EXPECT_TRUE(settled) << "a document of the students tab is still loading";
    }
}

// The first card's documents, notes and contacts in view.
void scrollToStudentDocuments(QWidget* page) {
    // The documents come first and the layouts second, so the position read below belongs to the
    // cards as they will be drawn.
    settleStudentDocuments(page);
    ui::settleLayouts();
    auto* area = page->findChild<QScrollArea*>();
    for (StaffStudentsTab* tab : page->findChildren<StaffStudentsTab*>()) {
        // The rectangle of the document action on Ada's card, in the coordinates of the list's
        // viewport. It is empty when there is no such action, and the page then stays where it is.
        const QRect rect = tab->list()->actionRect(consultancy::ada, StudentCardAction::uploadedDocument);
        // The corner is carried over into the column's coordinates, and 160 pixels are left above
        // it so that the head of the card stays in the picture. A corner at 900 gives a scroll
        // position of 740.
        if (area && !rect.isEmpty())
            area->verticalScrollBar()->setValue(
                tab->list()->viewport()->mapTo(area->widget(), rect.topLeft()).y() - 160);
    }
}

// The students tab of a consultancy whose students are gone from the session.
QWidget* staffStudentsWithoutStudents() {
    // The first pair of brackets makes the factory, the second runs it: the staff member is signed
    // in and the tab is open before the students are removed.
    QWidget* page = staffWorkspace(consultancy::staff, 1)();
    StoreTestAccess::setStudents(VelmoraScope::store(), {});
    // The tab already shows the students by now, so it has to be told that the list has become
    // empty.
    VelmoraScope::store().notifyListeners();
    return page;
}

// The main administrator's runtime services editor, over the workspace it opens from.
void openRuntimeServicesDialog(QWidget* page) {
    // Left running so that the editor stays open through both sizes; the row signs in as the
    // administrator before this runs.
    VelmoraScope::store().startDetached(RuntimeServicesDialog::open(page), QStringLiteral("ScreenshotTest"),
                                        QStringLiteral("Runtime services dialog"));
}

// The record editors over the staff workspace, as the operations console opens them.
void showEditor(QCoro::Task<void> shown) {
    // One place for starting an editor's task. The task is taken by value and moved on, since a
    // coroutine has a single owner, and the detached run lets the test continue while the dialog
    // waits.
    VelmoraScope::store().startDetached(std::move(shown), QStringLiteral("ScreenshotTest"),
                                        QStringLiteral("Record editor"));
}

// The recommendation dialog for Ada with a university chosen and three of its courses ticked.
void openCourseRecommendation(QWidget* page) {
    // Prepares a university of its own with enough courses to choose among, since the dialog lists
    // courses by the university picked in it.
    VelmoraStore& store = VelmoraScope::store();
    records::University university;
    university.id = QStringLiteral("university-of-leeds");
    university.name = QStringLiteral("University of Leeds");
    university.city = QStringLiteral("Leeds");
    const struct {
        const char* name;
        const char* level;
        const char* duration;
    } courses[] = {{"MSc Advanced Computer Science (Artificial Intelligence and Machine Learning)", "MSc",
                    "1 year"},
                   {"MSc Data Science and Analytics", "MSc", "1 year"},
                   {"BSc Computer Science with Industrial Placement", "BSc", "4 years"},
                   {"MA International Business Management", "MA", "1 year"},
                   {"LLM International Commercial Law", "LLM", "12 months"}};
    // Names of different lengths and levels, the first of them long enough to test how a tick box
    // wraps its text.
    for (const auto& entry : courses) {
        records::Course course;
        course.name = QString::fromUtf8(entry.name);
        course.level = QString::fromUtf8(entry.level);
        course.duration = QString::fromUtf8(entry.duration);
        university.courses.push_back(course);
    }
    // Awaited, so the university is saved before the dialog opens and fills its choice. It goes
    // through the real save and therefore stays in the store for the screens that follow.
    await(store.upsertUniversity(university));
    store.startDetached(StaffCourseRecommendationDialog::open(page, consultancy::ada,
                                                              QStringLiteral("Ada Lovelace")),
                        QStringLiteral("ScreenshotTest"), QStringLiteral("Course recommendation dialog"));
    // Lets the detached task get as far as showing its dialog; if there is still none, the
    // function gives up below without a failure.
    QCoreApplication::processEvents();
    auto* dialog = qobject_cast<StaffCourseRecommendationDialog*>(ui::openDialog(page));
    if (!dialog)
        return;
    QComboBox* box = dialog->universityChoice()->comboBox();
    // Looked up by the id kept as item data and not by the visible text, which may be worded
    // differently.
    const int index = box->findData(university.id);
    box->setCurrentIndex(index);
    // QComboBox sends activated for a choice made by the user and not for setCurrentIndex, so it
    // is sent by hand to make the dialog load the courses of the new choice.
    Q_EMIT box->activated(index);
    // Read after the choice, as the boxes belong to the chosen university.
    const QList<QCheckBox*> boxes = dialog->courseBoxes();
    // Ticks the first, second and fourth course and leaves out the third, so the picture shows a
    // gap between ticked boxes. The bound keeps a shorter list from being read past its end.
    for (int i : {0, 1, 3})
        if (i < boxes.size())
            boxes[i]->click();
}

// The upload dialog with a file chosen whose long name is cut.
void openStaffUpload(QWidget* page) {
    // The dialog is opened with the normal services in place; just the file picker is exchanged,
    // and just for the press of the button.
    VelmoraScope::store().startDetached(StaffUploadDocumentDialog::open(page, consultancy::ada),
                                        QStringLiteral("ScreenshotTest"),
                                        QStringLiteral("Staff upload dialog"));
    QCoreApplication::processEvents();
    auto* dialog = qobject_cast<StaffUploadDocumentDialog*>(ui::openDialog(page));
    if (!dialog)
        return;
    // A copy of the services in force, so the ones that are not replaced go on working as before.
    ui::Services picker = ui::Services::current();
    // Answers at once with a made-up file instead of opening the system's file dialog, which would
    // wait for a person. The reported size of 4096 equals the number of bytes the reader hands
    // out.
    picker.pickFile = [](QWidget*, const QString&, const QString&) -> std::optional<ui::PickedFile> {
        return ui::PickedFile{QStringLiteral("confirmation-of-acceptance-for-studies-2026-university-of-leeds.pdf"),
                              4096, [](qint64) { return std::optional<QByteArray>(QByteArray(4096, 'x')); }};
    };
    // Puts the copy in force until the end of this function. The button is pressed inside that
    // time; afterwards the former picker is back.
    const ui::ScopedServices chosen(std::move(picker));
    dialog->chooseButton()->click();
}

// The open dialog scrolled to its end (the application manager: its last case's checklist).
void scrollDialogToTheEnd(QWidget* page) {
    // Used as a prepare step, so the maximum is worked out anew at each size. Dialogs whose
    // content is not a scroll area are left alone.
    if (ui::Dialog* dialog = ui::openDialog(page))
        if (auto* scroll = qobject_cast<QScrollArea*>(dialog->content()))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

// The data operations of the consultancy's first student, whose export runs past its box.
void openDataOperations(QWidget* page) {
    // Used for a staff member and for the administrator alike; what differs between the two
    // pictures comes from the session the row signed in.
    showEditor(StudentDataOperationsDialog::open(page, consultancy::ada, QStringLiteral("Ada Lovelace")));
}

records::LeadRecord screenshotLead() {
    // Passed straight to the editor and not stored, so the lead does not turn up in the console's
    // lists. Its dates are fixed, which keeps the picture the same from run to run.
    records::LeadRecord lead;
    lead.id = QStringLiteral("lead-screenshot");
    lead.name = QStringLiteral("Kemi Adeyemi");
    lead.email = QStringLiteral("kemi.adeyemi@example.com");
    lead.phone = QStringLiteral("+234 803 555 0142");
    lead.source = QStringLiteral("WhatsApp");
    lead.status = QStringLiteral("Consultation booked");
    // Also the date that the date picker opens with in the row that presses the editor's date
    // button.
    lead.followUpDate = QDateTime(QDate(2026, 7, 14), QTime(0, 0));
    lead.counselorOwnerEmail = consultancy::onlineAdvisor;
    lead.counselorOwnerName = QStringLiteral("Grace Hopper");
    lead.studyInterest = QStringLiteral("MSc Data Science, September intake");
    lead.notes =
        QStringLiteral("Asked about scholarships for international students and the cost of living in "
                       "Manchester. Call back after her IELTS result.");
    lead.createdAt = QDateTime(QDate(2026, 6, 2), QTime(10, 0));
    return lead;
}

records::IncidentRecord screenshotIncident() {
    // A record for the managing form, with the long target and detail texts that its fields have
    // to hold.
    records::IncidentRecord incident;
    incident.id = QStringLiteral("incident-screenshot");
    incident.title = QStringLiteral("Course page text copied from a partner site");
    incident.type = QStringLiteral("Copyright");
    incident.status = QStringLiteral("In review");
    incident.targetArea = QStringLiteral("Course page: MSc Data Science, University of Leeds");
    incident.detail =
        QStringLiteral("A partner university reported that two paragraphs of the course summary "
                       "match their prospectus word for word.");
    incident.reportedBy = QStringLiteral("Lee Chen");
    // The account that the row signs in with, so the incident is assigned to the person looking at
    // it.
    incident.assignedToEmail = consultancy::staff;
    incident.createdAt = QDateTime(QDate(2026, 6, 20), QTime(9, 0));
    return incident;
}

records::TestimonialEntry screenshotStory() {
    // Fills the optional course, country and intake as well, so the managing form has no empty
    // line, in contrast to the adding form.
    records::TestimonialEntry story;
    story.id = QStringLiteral("testimonial-screenshot");
    story.studentLabel = QStringLiteral("A. Okafor");
    story.outcomeTitle = QStringLiteral("Offer from the University of Leeds");
    story.story =
        QStringLiteral("Velmora helped me choose the right course, prepare my statement and plan my "
                       "visa appointment. I start my MSc in September.");
    story.universityName = QStringLiteral("University of Leeds");
    story.courseName = QStringLiteral("MSc Data Science");
    story.country = QStringLiteral("Nigeria");
    story.intake = QStringLiteral("September 2026");
    story.featured = true;
    story.createdAt = QDateTime(QDate(2026, 5, 2), QTime(9, 0));
    return story;
}

records::EventWebinarRecord screenshotEvent() {
    // A complete event with host, link and notes. Its start has a time of day, 17:30, and
    // pressDateButton uses this same record to get from the date to the time picker.
    records::EventWebinarRecord event;
    event.id = QStringLiteral("event-screenshot");
    event.title = QStringLiteral("Visa briefing for the September intake");
    event.summary =
        QStringLiteral("For students with an offer: the documents, the appointment and the timeline.");
    event.category = QStringLiteral("Visa briefing");
    event.startsAt = QDateTime(QDate(2026, 8, 12), QTime(17, 30));
    event.location = QStringLiteral("Online");
    event.capacity = 80;
    event.hostLabel = QStringLiteral("Grace Hopper");
    event.meetingUrl = QStringLiteral("https://meet.example/visa-briefing");
    event.notes = QStringLiteral("Remind students to bring their CAS number.");
    event.createdAt = QDateTime(QDate(2026, 6, 1), QTime(9, 0));
    return event;
}

// A catalogue university with long texts and a picture, and one of its courses.
records::University screenshotUniversity() {
    // Given to the editors directly without being saved. It is also the parent shown by the course
    // editor, both when adding and when managing a course.
    records::University university;
    university.id = QStringLiteral("london-school-of-economics-and-political-science");
    university.name = QStringLiteral("London School of Economics and Political Science");
    university.city = QStringLiteral("London");
    university.country = QStringLiteral("United Kingdom");
    university.destination = QStringLiteral("England");
    // Longer than a field's line, so the picture shows how a field of several lines grows or
    // scrolls.
    university.description = QStringLiteral(
        "A specialist social science university in central London, with a global faculty and close links "
        "to policy makers, international organisations and the City.");
    university.accommodation = QStringLiteral("Intercollegiate and LSE halls within walking distance.");
    university.jobs = QStringLiteral("Part-time roles on campus and in the City, up to 20 hours a week.");
    university.visaSupport =
        QStringLiteral("The international student visa advice team checks CAS documents.");
    university.imageUrl = QStringLiteral("https://images.example/lse.jpg");
    return university;
}

records::Course screenshotCourse() {
    // Complete down to the requirements, documents and tags, which makes the form long; the row
    // that scrolls to the end photographs the lower part of it.
    records::Course course;
    course.name = QStringLiteral("MSc International Political Economy (Research)");
    course.level = QStringLiteral("Postgraduate");
    course.duration = QStringLiteral("12 months full time");
    course.fee = QStringLiteral("GBP 33,120");
    course.intake = QStringLiteral("September 2026");
    course.campus = QStringLiteral("Houghton Street");
    course.summary = QStringLiteral(
        "Theories of the global economy, the politics of trade, finance and development, and research "
        "methods for a dissertation on a question of your own.");
    course.sourceUrl =
        QStringLiteral("https://www.lse.ac.uk/study-at-lse/graduate/msc-international-political-economy");
    course.academicRequirements = QStringLiteral("An upper second class honours degree in a social science.");
    course.englishRequirements = QStringLiteral("IELTS 7.0 overall with 7.0 in each component.");
    // Four documents and three tags, so the fields that turn a list into text have more than one
    // item to join.
    course.documentsRequired = {QStringLiteral("Passport"), QStringLiteral("Transcripts"),
                                QStringLiteral("Two references"), QStringLiteral("Personal statement")};
    course.tags = {QStringLiteral("Economics"), QStringLiteral("Politics"), QStringLiteral("Research")};
    return course;
}

records::AccommodationListing screenshotListing() {
    // Carries the id of the university in screenshotUniversity, which need not be in the
    // catalogue, since the listing is just handed to its editor.
    records::AccommodationListing listing;
    listing.id = QStringLiteral("bankside-house");
    listing.universityId = QStringLiteral("london-school-of-economics-and-political-science");
    listing.title = QStringLiteral("Bankside House");
    listing.city = QStringLiteral("London");
    listing.type = QStringLiteral("University hall");
    listing.price = QStringLiteral("GBP 245 to GBP 310 per week");
    listing.summary = QStringLiteral(
        "Single and twin rooms by the river, ten minutes' walk from campus, with catered and self-catered "
        "options.");
    listing.walkingDistance = QStringLiteral("10 min walk");
    listing.roomType = QStringLiteral("Single en-suite");
    listing.bookingSupport = QStringLiteral("Velmora checks the contract");
    listing.features = {QStringLiteral("Gym"), QStringLiteral("Laundry"), QStringLiteral("24h reception")};
    // A draft, so the editor's publication switch is shown in its off position.
    listing.isPublished = false;
    return listing;
}

// The editor's date button pressed; for the event, the day chosen too, so the time picker shows.
void pressDateButton(QWidget* page, bool chooseDay) {
    // Expects an editor to be open already. An editor without a date button is left as it is, so
    // the call then has no effect.
    auto* editor = qobject_cast<RecordEditorDialog*>(ui::openDialog(page));
    if (!editor || !editor->dateButton())
        return;
    editor->dateButton()->click();
    // After the press the newest open dialog is the date picker over the editor. When the day is
    // to be chosen, its preselected day is accepted as it stands; otherwise the picker is left
    // open for the picture.
    if (auto* picker = qobject_cast<ui::DatePickerDialog*>(ui::openDialog(page)); picker && chooseDay)
        picker->okButton()->click();
}

// The segment of More, where the window is narrow enough to show More.
template <int value> void moreSegment(QWidget* page) {
    // A template over the segment number, so that each instance is a plain function that a row can
    // name as its prepare step. At the desktop size there is no More tab to be found, and nothing
    // happens.
    if (auto* more = page->findChild<StaffMoreTab*>())
        more->choose(value);
}

// The operations console's segment, wide as the Ops destination or narrow in More's Ops segment, scrolled
// so that the segment row stands at the top, or so that the section titled section does.
void showOpsSegment(QWidget* page, int segment, bool details = false, const QString& section = {}) {
    // Runs at both sizes on one page, so it finds out afresh where the console is: a destination
    // of its own when wide, a segment inside More when narrow.
    auto* shell = page->findChild<StaffShell*>();
    if (!shell)
        return;
    // The narrow bar's fourth destination is More.
    if (ui::isCompactWidth(shell->width()))
        shell->openDestination(3);
    // Opening a destination may finish in the event loop, so events are processed before the tab
    // is looked for; the same is done after the segment of More is chosen.
    QCoreApplication::processEvents();
    if (auto* more = page->findChild<StaffMoreTab*>())
        more->choose(StaffMoreTab::opsSegment);
    QCoreApplication::processEvents();
    auto* ops = page->findChild<StaffOperationsTab*>();
    // Without the console, for example while another destination is showing, there is nothing to
    // choose or scroll.
    if (!ops)
        return;
    ops->choose(segment);
    // The button toggles, so it is pressed just when the shown state differs from the one asked
    // for. An unconditional press would open the details for the desktop picture and close them
    // for the phone's.
    if (auto* performance = qobject_cast<OperationsPerformanceSegment*>(ops->shownSegment());
        performance && ops->detailsShown() != details)
        performance->detailsButton()->click();
    QCoreApplication::processEvents();
    ui::settleLayouts();
    // The segment row is the target unless a card with the wanted title is visible in the console.
    // A title that is not found therefore still gives a sensible position.
    QWidget* target = ops->segmentRow();
    for (SectionCard* card : ops->findChildren<SectionCard*>())
        if (!section.isEmpty() && card->titleLabel()->text() == section && card->isVisibleTo(ops))
            target = card;
    // Scrolls the shell's own body, in which the console lies, and keeps 12 pixels above the
    // target.
    shell->body()->verticalScrollBar()->setValue(target->mapTo(shell->body()->widget(), QPoint()).y() - 12);
}
// Like moreSegment, this turns a segment number into a function without arguments of its own, as
// the rows' prepare step needs.
template <int segment> void opsSegment(QWidget* page) {
    showOpsSegment(page, segment);
}
// Asks for the details to be open, since the section it scrolls to is part of them.
void opsRuntimeDetails(QWidget* page) {
    showOpsSegment(page, StaffOperationsTab::performance, true,
                   QStringLiteral("Runtime issues and reliability watch"));
}
// The details are asked to be closed here, so an earlier press does not push the section out of
// place.
void opsServiceReadiness(QWidget* page) {
    showOpsSegment(page, StaffOperationsTab::performance, false, QStringLiteral("Service readiness"));
}
void opsBackups(QWidget* page) {
    showOpsSegment(page, StaffOperationsTab::recovery, false, QStringLiteral("Scheduled backups"));
}

// The staff rows: each destination of the wide bar, More and its segments (shown at the phone's size;
// the desktop shows the page at that index of the wide bar), for staff and, where it differs, for the
// main administrator.
const QList<Screen>& staffScreens() {
    using consultancy::admin;
    using consultancy::staff;
    // The index counts the destinations of the wide bar. The administrator has the team at 5,
    // which moves the catalogue from 5 to 6; in More the catalogue is likewise segment 2 for staff
    // and 3 for the administrator. Calling staffWorkspace in a row just makes the factory, so
    // nobody is signed in until the row is shot.
    static const QList<Screen> all = {
        {"staff-dashboard", staffWorkspace(staff)},
        {"staff-admin-overview", staffWorkspace(admin)},
        {"staff-students", staffWorkspace(staff, 1), settleStudentDocuments},
        {"staff-students-cards", staffWorkspace(staff, 1),
         [](QWidget* page) {
             // Scrolling comes second, because documents that finish loading could still change
             // the page after it.
             settleStudentDocuments(page);
             scrollToSection(page, QStringLiteral("Student records"));
         }},
        {"staff-students-documents", staffWorkspace(staff, 1), scrollToStudentDocuments},
        {"staff-admin-students", staffWorkspace(admin, 1),
         [](QWidget* page) {
             // The same two steps as for staff, over the administrator's session, so the two
             // pictures differ just by what each role is shown.
             settleStudentDocuments(page);
             scrollToSection(page, QStringLiteral("Student records"));
         }},
        {"staff-consults", staffWorkspace(staff, 2)},
        {"staff-support", staffWorkspace(staff, 3)},
        {"staff-ops", staffWorkspace(staff, 4)},
        {"staff-catalogue", staffWorkspace(staff, 5)},
        {"staff-admin-team", staffWorkspace(admin, 5)},
        {"staff-admin-catalogue", staffWorkspace(admin, 6)},
        {"staff-more-consults", staffWorkspace(staff, 3), moreSegment<StaffMoreTab::consultsSegment>},
        {"staff-more-ops", staffWorkspace(staff, 3), moreSegment<StaffMoreTab::opsSegment>},
        {"staff-more-catalogue", staffWorkspace(staff, 3), moreSegment<2>},
        {"staff-admin-more-team", staffWorkspace(admin, 3), moreSegment<StaffMoreTab::teamSegment>},
        {"staff-admin-more-catalogue", staffWorkspace(admin, 3), moreSegment<3>},
        {"staff-ops-performance", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::performance>},
        {"staff-ops-performance-details", staffWorkspace(staff, 4), opsRuntimeDetails},
        {"staff-admin-ops-service-readiness", staffWorkspace(admin, 4), opsServiceReadiness},
        {"staff-ops-leads", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::leads>},
        {"staff-ops-events", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::events>},
        {"staff-ops-tasks", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::tasks>},
        {"staff-ops-comms", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::comms>},
        {"staff-ops-audit", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::audit>},
        {"staff-ops-stories", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::stories>},
        {"staff-ops-incidents", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::incidents>},
        {"staff-ops-playbooks", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::playbooks>},
        {"staff-ops-recovery", staffWorkspace(staff, 4), opsSegment<StaffOperationsTab::recovery>},
        {"staff-admin-ops-recovery", staffWorkspace(admin, 4), opsSegment<StaffOperationsTab::recovery>},
        {"staff-ops-backups", staffWorkspace(staff, 4), opsBackups},
        {"staff-runtime-services-dialog", staffWorkspace(admin), nullptr, openRuntimeServicesDialog},
        {"staff-course-recommendation-dialog", staffWorkspace(staff, 1), nullptr, openCourseRecommendation},
        {"staff-upload-document-dialog", staffWorkspace(staff, 1), nullptr, openStaffUpload},
        {"staff-lead-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(LeadEditorDialog::open(page, std::nullopt)); }},
        {"staff-lead-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(LeadEditorDialog::open(page, screenshotLead())); }},
        {"staff-task-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             // Passes the signed-in member and no task, which makes it the form for adding.
             showEditor(StaffTaskEditorDialog::open(page, staff, std::nullopt, QString(), QString()));
         }},
        {"staff-task-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             // Takes the first of the tasks that the test's seeding has put into the consultancy;
             // there must be at least one.
             showEditor(StaffTaskEditorDialog::open(page, staff, VelmoraScope::store().staffTasks().first(),
                                                    QString(), QString()));
         }},
        {"staff-incident-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(IncidentEditorDialog::open(page, std::nullopt)); }},
        {"staff-incident-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(IncidentEditorDialog::open(page, screenshotIncident())); }},
        {"staff-story-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(TestimonialEditorDialog::open(page, std::nullopt)); }},
        {"staff-story-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(TestimonialEditorDialog::open(page, screenshotStory())); }},
        {"staff-event-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(EventWebinarEditorDialog::open(page, std::nullopt)); }},
        {"staff-event-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(EventWebinarEditorDialog::open(page, screenshotEvent())); }},
        {"staff-university-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(UniversityEditorDialog::open(page, std::nullopt)); }},
        {"staff-university-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(UniversityEditorDialog::open(page, screenshotUniversity())); }},
        {"staff-university-editor-manage-end", staffWorkspace(staff), scrollDialogToTheEnd,
         [](QWidget* page) { showEditor(UniversityEditorDialog::open(page, screenshotUniversity())); }},
        {"staff-course-editor-add", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             // A course is edited within a university, so the parent is passed even though no
             // course exists yet.
             showEditor(CourseEditorDialog::open(page, screenshotUniversity(), std::nullopt));
         }},
        {"staff-course-editor-manage", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             showEditor(CourseEditorDialog::open(page, screenshotUniversity(), screenshotCourse()));
         }},
        {"staff-course-editor-manage-end", staffWorkspace(staff), scrollDialogToTheEnd,
         [](QWidget* page) {
             // The same dialog as in the row before, opened anew for this row; the prepare step
             // then scrolls it to its lower end at each size.
             showEditor(CourseEditorDialog::open(page, screenshotUniversity(), screenshotCourse()));
         }},
        {"staff-admin-accommodation-editor-add", staffWorkspace(admin), nullptr,
         [](QWidget* page) { showEditor(AccommodationEditorDialog::open(page, std::nullopt)); }},
        {"staff-admin-accommodation-editor-manage", staffWorkspace(admin), nullptr,
         [](QWidget* page) { showEditor(AccommodationEditorDialog::open(page, screenshotListing())); }},
        {"staff-admin-accommodation-editor-manage-end", staffWorkspace(admin), scrollDialogToTheEnd,
         [](QWidget* page) { showEditor(AccommodationEditorDialog::open(page, screenshotListing())); }},
        {"staff-student-case-dialog", staffWorkspace(staff, 1), nullptr,
         [](QWidget* page) {
             // The last argument matches the row's session: false for the staff member here, true
             // for the administrator in the next row, which also looks at another student.
             showEditor(
                 StudentCaseDialog::open(page, VelmoraScope::store().loadedStudent(consultancy::ada), false));
         }},
        {"staff-admin-student-case-dialog", staffWorkspace(admin, 1), nullptr,
         [](QWidget* page) {
             showEditor(
                 StudentCaseDialog::open(page, VelmoraScope::store().loadedStudent(consultancy::dev), true));
         }},
        {"staff-date-picker", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             showEditor(LeadEditorDialog::open(page, screenshotLead()));
             // The editor is started first, because pressDateButton looks for an open dialog and
             // gives up when it finds none. The false leaves the date picker open.
             pressDateButton(page, false);
         }},
        {"staff-time-picker", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             showEditor(EventWebinarEditorDialog::open(page, screenshotEvent()));
             // With true the preselected day is accepted, which takes the event's editor on to its
             // time picker.
             pressDateButton(page, true);
         }},
        {"staff-note-dialog", staffWorkspace(staff), nullptr,
         [](QWidget* page) { showEditor(StaffNoteDialog::open(page, consultancy::ben)); }},
        {"staff-contact-log-dialog", staffWorkspace(staff), nullptr,
         [](QWidget* page) {
             // The name is passed beside the address, so the dialog's heading does not depend on
             // the student's record being loaded.
             showEditor(CommunicationLogDialog::open(page, consultancy::ben, QStringLiteral("Ben Okafor")));
         }},
        {"staff-application-manager", staffWorkspace(staff, 1), nullptr,
         [](QWidget* page) { showEditor(StudentApplicationManagerDialog::open(page, consultancy::ada)); }},
        {"staff-application-manager-checklist", staffWorkspace(staff, 1), scrollDialogToTheEnd,
         [](QWidget* page) { showEditor(StudentApplicationManagerDialog::open(page, consultancy::ada)); }},
        {"staff-application-manager-empty", staffWorkspace(staff, 1), nullptr,
         [](QWidget* page) { showEditor(StudentApplicationManagerDialog::open(page, consultancy::ben)); }},
        {"staff-data-operations", staffWorkspace(staff), nullptr, openDataOperations},
        {"staff-admin-data-operations", staffWorkspace(admin), nullptr, openDataOperations},
        // Last: the session keeps no students from here on.
        {"staff-students-empty", staffStudentsWithoutStudents,
         [](QWidget* page) { scrollToSection(page, QStringLiteral("Student records")); }},
    };
    return all;
}

// Blank: the page painted (nearly) nothing but a flat fill. Text and icons, even a few words on a
// sparse page, bring dozens of antialiased shades.
bool looksBlank(const QImage& image) {
    // Looks at every second pixel both ways, a quarter of the picture, which is enough to find
    // shades of text: a 1280x720 picture gives 230400 samples. Fifteen different colours still
    // count as blank, sixteen do not. An empty image has no colours and is blank too.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() < 16;
}

// What lies past the right edge of a page's scrolled column (under its scroll bar or out of the window):
// the column itself or any card in it. Strips that scroll sideways on purpose are left out.
QStringList cutAtTheRight(QWidget* page) {
    QStringList cut;
    for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
        // Just columns that can be seen and whose horizontal scroll bar is switched off are
        // judged, because in those a user has no way to reach what sticks out.
        if (!area->isVisibleTo(page) || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ||
            !area->widget())
            continue;
        QWidget* viewport = area->viewport();
        // A column wider than its viewport is reported by itself, for example as "the column: 400
        // in 390", even if no single card is too wide.
        if (area->widget()->width() > viewport->width())
            cut.append(
                QStringLiteral("the column: %1 in %2").arg(area->widget()->width()).arg(viewport->width()));
        for (QFrame* card : area->widget()->findChildren<QFrame*>()) {
            // QLabel is derived from QFrame and would turn up as a card, so labels are passed
            // over, as are frames that are hidden.
            if (!card->isVisibleTo(page) || qobject_cast<QLabel*>(card))
                continue;
            // Walks from the card up to the column and notes a scroll area in between that may
            // scroll sideways. Cards inside such a strip are meant to run past the edge.
            bool sideways = false;
            for (QWidget* up = card->parentWidget(); up && up != area; up = up->parentWidget())
                if (auto* inner = qobject_cast<QScrollArea*>(up))
                    sideways = sideways || inner->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (sideways)
                continue;
            // The right edge as seen in the viewport, one past the card's last pixel. In a
            // viewport of 390 a card at 20 with a width of 360 ends at 380 and passes; with a
            // width of 380 it ends at 400 and is reported. Ending exactly at 390 is allowed.
            const int right = card->mapTo(viewport, QPoint(card->width(), 0)).x();
            if (right > viewport->width())
                cut.append(QStringLiteral("%1 \"%2\" ends at %3 of %4")
                               .arg(QString::fromUtf8(card->metaObject()->className()), card->objectName())
                               .arg(right)
                               .arg(viewport->width()));
        }
    }
    return cut;
}

TEST_F(ScreenshotTest, EveryPageAtDesktopAndPhoneSizes) {
    // Puts the student into the store first, because the builders look the record up by address
    // and change it in place.
    seedBusyStudent(*store, student);
    shootAll(screens());
}

// The catalogue tab while the first live load runs: the backend's worker is held, so the load stays in
// flight through both grabs.
TEST_F(ScreenshotTest, TheCatalogueTabWhileTheFirstLiveLoadRuns) {
    struct Gate {
        // Starts with nothing to acquire, so the job posted below blocks the worker until the
        // first release.
        QSemaphore held;
        // Released at the latest here, or the worker would never finish.
        ~Gate() { held.release(); }
    } gate;
    // Posted before the page is made, so work that the page asks of this worker queues up behind
    // it. The job refers to the gate on this function's stack, which therefore has to outlive the
    // wait.
    backend->worker().post([&gate](cloud::SqliteConnection&) { gate.held.acquire(); });
    // Sets the session in memory and needs no answer from the worker, which is blocked at this
    // point.
    StoreTestAccess::setSession(*store, QStringLiteral("lee@velmora.example"), records::UserRole::staff);
    shootAll({{"staff-catalogue-loading", [] { return scrollingStudentPage(new StaffCatalogAdminSection); },
               [](QWidget*) {
                   // Checked at both sizes: the load has to have started before the first picture
                   // and still be running before the second.
                   EXPECT_TRUE(QTest::qWaitFor([] { return VelmoraScope::store().catalogLoading(); }));
               }}});
    gate.held.release();
    // Waits for the released load to finish, so it does not go on into the fixture's clean-up.
    EXPECT_TRUE(waitUntil([&] { return !store->catalogLoading(); }));
}

TEST_F(ScreenshotTest, EveryStaffPageAtDesktopAndPhoneSizes) {
    // The seeding comes before the pictures, since the first row already signs in with one of the
    // consultancy's accounts. The further calls add the operations records, student cases and
    // application cases that the later rows show.
    consultancy::seed(folder);
    consultancy::seedOperations(folder);
    consultancy::seedStudentCases(folder);
    consultancy::seedApplicationCases(folder);
    shootAll(staffScreens());
}

// Takes each row through building, opening, and resizing, grabbing and checking at both sizes. A
// failed assertion ends the whole list, as the rest would fail for the same reason or lack a
// picture; layout problems are expectations, so the remaining pages are still shot.
void ScreenshotTest::shootAll(const QList<Screen>& screens) {
    const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    // mkpath also succeeds when the folder is already there, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QList<QSize> sizes = {{1280, 720}, {390, 844}};

    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // The row before has left the window at the phone's size. Going back to the desktop first
        // means that pages are built under the same conditions.
        resizeWindow(sizes.first().width(), sizes.first().height());
        // Takes the old page off the stack together with anything pushed above it; from here on
        // the page is reached through the stack's top.
        stack->replaceAll(screen.make());
        settle();
        // The page is settled first, so the dialog opens over a page that has its final size. It
        // runs once and outside the loop over the sizes, so one and the same dialog goes through
        // the resize.
        if (screen.then) {
            screen.then(stack->top());
            settle();
        }
        // One page through both sizes: a layout that decides only once shows it here.
        for (const QSize size : sizes) {
            resizeWindow(size.width(), size.height());
            settle();
            // Follows the resize, because scrolling depends on the new layout, and is settled
            // again so that the grab shows its result.
            if (screen.prepare) {
                screen.prepare(stack->top());
                settle();
            }
            // Page name and size make up the file name, as in "role-gateway-390x844.png".
            const QString file = folder.filePath(
                QStringLiteral("%1-%2x%3.png").arg(screen.name).arg(size.width()).arg(size.height()));
            // Removed beforehand, so a picture from an earlier run cannot pass for this one if
            // saving fails.
            QFile::remove(file);
            // Grabs the window and not the page, so dialogs lying over the page are in the picture
            // as well.
            ASSERT_TRUE(window.grab().save(file)) << file.toStdString();

            // The checks use the file as read back from disk, which tests the written picture and
            // not just the one in memory.
            const QImage written(file);
            ASSERT_FALSE(written.isNull()) << file.toStdString();
            // A grab has device pixels, so on a display with ratio 2 the phone's picture measures
            // 780x1688.
            EXPECT_EQ(written.size(), size * window.devicePixelRatio());
            EXPECT_FALSE(looksBlank(written)) << file.toStdString();
            QStringList cut = cutAtTheRight(stack->top());
            // A dialog lies over the page: its card inside the window, its scrolled content inside the card.
            for (ui::Dialog* dialog : window.findChildren<ui::Dialog*>()) {
                // A dialog that is hidden or already closed can still be a child of the window
                // until it is deleted.
                if (!dialog->isVisible())
                    continue;
                // Placed in the window's coordinates. QRect's right is the last pixel inside, so a
                // dialog filling a window of 390 ends at 389 and passes, while 390 is already
                // outside.
                const QRect card(dialog->mapTo(&window, QPoint()), dialog->size());
                if (card.left() < 0 || card.right() >= window.width())
                    cut.append(QStringLiteral("the dialog \"%1\" spans %2 to %3 of %4")
                                   .arg(dialog->title())
                                   .arg(card.left())
                                   .arg(card.right())
                                   .arg(window.width()));
                cut += cutAtTheRight(dialog);
            }
            // Collects the findings of the page and its dialogs first, so a single failure names
            // everything that is cut in this picture.
            EXPECT_TRUE(cut.isEmpty()) << file.toStdString() << ": " << cut.join("; ").toStdString();
        }
        // A dialog lies over the window, not the page: it goes before the next screen.
        while (ui::Dialog* dialog = ui::openDialog(&window)) {
            // Finishes one dialog per round and lets it go before asking again. A picker over an
            // editor thus closes first and the editor in the next round.
            dialog->finish();
            settle();
        }
    }
}

// The theme's pieces that open in windows of their own, which a grab of the main window leaves out: an
// open drop-down of Explore, the narrow shell's "More" menu, the staff settings menu and a tooltip.
TEST_F(ScreenshotTest, PopupsOfTheTheme) {
    const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // Grabs the popup itself, because it is a window of its own. The old file is removed for the
    // same reason as in shootAll, and a failed save does not stop the remaining popups.
    const auto save = [&folder](QWidget* popup, const char* name) {
        const QString file = folder.filePath(QStringLiteral("popup-%1.png").arg(QString::fromLatin1(name)));
        QFile::remove(file);
        EXPECT_TRUE(popup->grab().save(file)) << file.toStdString();
    };
    seedBusyStudent(*store, student);
    // Needs the seeded student, whose record it changes, and supplies the universities behind the
    // drop-down's entries.
    prepareExplore(*store);

    resizeWindow(1280, 720);
    // Kept in a variable because the route wraps the page, and the box is reached through the
    // page.
    auto* explore = new StudentExplorePage(student);
    stack->replaceAll(buildStudentStandaloneRoute(explore, QStringLiteral("Explore")));
    settle();
    QComboBox* box = explore->destinationBox();
    box->showPopup();
    settle();
    // Makes the second row the current one, so the picture shows the highlight away from the first
    // entry. Just the view's current row is moved; the box itself keeps its choice.
    box->view()->setCurrentIndex(box->model()->index(1, 0));
    settle();
    // The list lies inside a container window that draws the frame, so that window is grabbed
    // rather than the bare view.
    save(box->view()->window(), "drop-down");
    box->hidePopup();

    // Set before the shell is built, since the "More" menu belongs to the narrow layout.
    resizeWindow(390, 844);
    auto* shell = new StudentShell(student);
    stack->replaceAll(shell);
    settle();
    QMenu* menu = shell->moreMenu();
    // Unlike exec, popup returns at once, so the test can go on to highlight an entry and take the
    // picture.
    menu->popup(shell->mapToGlobal(QPoint(100, 60)));
    settle();
    // Marks the second entry as if the pointer were on it. value gives nullptr for a menu with
    // fewer entries, and then none is marked.
    menu->setActiveAction(menu->actions().value(1));
    settle();
    save(menu, "more-menu");
    menu->hide();

    QToolTip::showText(shell->mapToGlobal(QPoint(40, 40)), QStringLiteral("Notifications"),
                       shell->notificationsButton());
    settle();
    // Qt creates the tooltip's window itself and hands out no pointer, so it is searched among the
    // top-level widgets by window type. If none is showing, no picture is written and the test
    // does not fail for it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowType() == Qt::ToolTip && top->isVisible())
            save(top, "tooltip");
    // Hidden before the next shell is built, so the tooltip does not outlast the button it belongs
    // to.
    QToolTip::hideText();

    // Built directly, without a dashboard or a sign-in, since just its settings menu is wanted.
    // The window still has the phone's size from above.
    auto* staffShell = new StaffShell(consultancy::admin);
    stack->replaceAll(staffShell);
    settle();
    QMenu* settings = staffShell->settingsMenu();
    settings->popup(staffShell->mapToGlobal(QPoint(200, 60)));
    settle();
    // The same highlight on the second entry as in the "More" menu, so the two menus can be
    // compared in their pictures.
    settings->setActiveAction(settings->actions().value(1));
    settle();
    save(settings, "staff-settings-menu");
    settings->hide();
}

} // namespace

#include "WindowFixture.h"

#include "shell/AppLaunchExperience.h"
#include "shell/LegalPages.h"
#include "shell/LoginPage.h"
#include "shell/RoleGatewayPage.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "shell/StartupPage.h"
#include "shell/StatusBanner.h"
#include "shell/StudentRegisterPage.h"
#include "shell/SuccessStoriesPage.h"
#include "staff/StaffDashboard.h"
#include "student/BudgetPlannerDialog.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentPages.h"
#include "student/StudentShell.h"
#include "student/StudentStandaloneRoute.h"
#include "student/StudentSupportHub.h"
#include "ui/Form.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QSet>

#include <functional>

namespace {

// Every page of the window, shown at the desktop size and at a phone's, written to
// <build>/screenshots/<page>-<width>x<height>.png for people to look at.
class ScreenshotTest : public WindowFixture {
protected:
    ScopedTheme theme;
};

struct Screen {
    const char* name;
    std::function<QWidget*()> make;
    // Runs once the page is shown (opens a dialog, picks a mode).
    std::function<void(QWidget* page)> prepare = {};
    // The part of the page to scroll into view at each size (none: the top).
    std::function<QWidget*(QWidget* page)> focus = {};
};

const QString screenshotStudent = QStringLiteral("ada@student.example");

// The student of the student pages, with something in every list.
void fillStudent() {
    VelmoraStore& store = VelmoraScope::store();
    const std::shared_ptr<records::StudentRecord> student = store.studentByEmail(screenshotStudent);
    student->name = QStringLiteral("Ada Lovelace");
    student->intake = QStringLiteral("September 2026");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    student->liveUpdates = {
        {"u1", "Application case created", "Northbridge University · MSc Data Science is now tracked.",
         now.addSecs(-300), false},
        {"u2", "Document received", "Your passport scan was received by Velmora staff.", now.addSecs(-7200),
         true},
        {"u3", "Consultation booked", "Your consultation on Monday 10:00 is confirmed.", now.addDays(-2),
         true},
    };
    student->notifications = {
        {"n1", "Offer update", "Staff recorded a conditional offer.", now.addSecs(-600), "Application",
         false},
        {"n2", "Support reply", "Velmora replied to your accommodation question.", now.addDays(-1), "Support",
         true},
        {"n3", "Reminder", "Upload your financial evidence this week.", now.addDays(-3), "Documents", false},
    };
    student->countryOfOrigin = QStringLiteral("Nigeria");
    student->communityOptIn = false;
    records::StudentApplicationCase applicationCase;
    applicationCase.id = QStringLiteral("case-1");
    applicationCase.universityId = QStringLiteral("northbridge");
    applicationCase.universityName = QStringLiteral("Northbridge University");
    applicationCase.courseName = QStringLiteral("MSc Data Science");
    applicationCase.stage = QStringLiteral("Submitted");
    applicationCase.deadline = now.addDays(30);
    applicationCase.documentChecklist = {{QStringLiteral("Passport"), QStringLiteral("Received"), {}},
                                         {QStringLiteral("Transcript"), QStringLiteral("Pending"), {}}};
    student->applicationCases = {applicationCase};
    StoreTestAccess::setBroadcasts(
        store,
        {{"Pre-departure briefing", "Join the online briefing for September starters.", now.addDays(-1)},
         {"Visa office hours", "Our advisors answer visa questions every Thursday.", now.addDays(-40), "All",
          "All", "All", true}});
}

QWidget* withStudent(const std::function<QWidget*()>& make) {
    fillStudent();
    return make();
}

const QList<Screen>& screens() {
    using records::LegalDocumentKind;
    using records::UserRole;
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
        {"student-shell", [] { return new StudentShell(QStringLiteral("ada@student.example")); }},
        {"staff-dashboard", [] { return new StaffDashboard(QStringLiteral("grace@velmora.example")); }},
        {"success-wall", [] { return new SuccessStoriesPage; }},
        {"student-uk-life-travel-cards",
         [] {
             return withStudent(
                 [] { return scrollingStudentPage(new PostArrivalSupportPage(screenshotStudent)); });
         }},
        {"student-uk-life-railcards",
         [] {
             return withStudent(
                 [] { return scrollingStudentPage(new PostArrivalSupportPage(screenshotStudent)); });
         },
         [](QWidget* page) {
             page->findChild<PostArrivalSupportPage*>()
                 ->modeButton(PostArrivalSupportPage::Mode::railcards)
                 ->click();
         },
         [](QWidget* page) { return page->findChild<PostArrivalSupportPage*>()->banner(); }},
        {"student-notifications",
         [] { return withStudent([] { return makeStudentNotificationsPage(screenshotStudent); }); }},
        {"student-budget-dialog",
         [] { return withStudent([] { return makeStudentNotificationsPage(screenshotStudent); }); },
         [](QWidget* page) {
             records::BudgetPlannerProfile planner;
             planner.tuitionFee = 18500;
             planner.livingCost = 12000.4;
             planner.notes = QStringLiteral("Ask about the departmental bursary.");
             VelmoraScope::store().startDetached(
                 BudgetPlannerDialog::open(
                     page, planner, [](records::BudgetPlannerProfile) -> QCoro::Task<void> { co_return; }),
                 QStringLiteral("ScreenshotTest"), QStringLiteral("Budget dialog"));
         }},
        {"student-support-hub",
         [] {
             return withStudent(
                 [] { return scrollingStudentPage(new StudentSupportHub(screenshotStudent)); });
         }},
        {"student-community-invitation",
         [] {
             return withStudent([] {
                 return buildStudentStandaloneRoute(makeStudentCommunityPage(screenshotStudent),
                                                    QStringLiteral("Community"));
             });
         }},
        {"student-community-joined",
         [] {
             return withStudent([] {
                 VelmoraScope::store().studentByEmail(screenshotStudent)->communityOptIn = true;
                 return buildStudentStandaloneRoute(makeStudentCommunityPage(screenshotStudent),
                                                    QStringLiteral("Community"));
             });
         }},
    };
    return all;
}

// Blank: the page painted (nearly) nothing but a flat fill. Text and icons, even a few words on a
// sparse page, bring dozens of antialiased shades.
bool looksBlank(const QImage& image) {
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
        if (!area->isVisibleTo(page) || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ||
            !area->widget())
            continue;
        QWidget* viewport = area->viewport();
        if (area->widget()->width() > viewport->width())
            cut.append(
                QStringLiteral("the column: %1 in %2").arg(area->widget()->width()).arg(viewport->width()));
        for (QFrame* card : area->widget()->findChildren<QFrame*>()) {
            if (!card->isVisibleTo(page) || qobject_cast<QLabel*>(card))
                continue;
            bool sideways = false;
            for (QWidget* up = card->parentWidget(); up && up != area; up = up->parentWidget())
                if (auto* inner = qobject_cast<QScrollArea*>(up))
                    sideways = sideways || inner->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (sideways)
                continue;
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
    const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QList<QSize> sizes = {{1280, 720}, {390, 844}};

    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        resizeWindow(sizes.first().width(), sizes.first().height());
        stack->replaceAll(screen.make());
        settle();
        if (screen.prepare) {
            screen.prepare(stack->top());
            settle();
        }
        // One page through both sizes: a layout that decides only once shows it here.
        for (const QSize size : sizes) {
            resizeWindow(size.width(), size.height());
            settle();
            if (screen.focus) {
                ui::settleLayouts();
                ui::bringIntoView(screen.focus(stack->top()), 120);
                settle();
            }
            const QString file = folder.filePath(
                QStringLiteral("%1-%2x%3.png").arg(screen.name).arg(size.width()).arg(size.height()));
            QFile::remove(file);
            ASSERT_TRUE(window.grab().save(file)) << file.toStdString();

            const QImage written(file);
            ASSERT_FALSE(written.isNull()) << file.toStdString();
            EXPECT_EQ(written.size(), size * window.devicePixelRatio());
            EXPECT_FALSE(looksBlank(written)) << file.toStdString();
            const QStringList cut = cutAtTheRight(stack->top());
            EXPECT_TRUE(cut.isEmpty()) << file.toStdString() << ": " << cut.join("; ").toStdString();
        }
        if (ui::Dialog* dialog = ui::openDialog(&window))
            dialog->finish();
        settle();
    }
}

} // namespace

#pragma once

#include "HeroStats.h"
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "staff/AdvisorAdminDialog.h"
#include "staff/AdvisorList.h"
#include "staff/StaffTeamTab.h"
#include "ui/Form.h"
#include "ui/Page.h"
#include "ui/TextField.h"

// A window over a real data folder with the main administrator signed in (and a second staff member
// provisioned), on a fixed clock; advisor records are made through the store's own operations.
class TeamFixture : public WindowFixture {
protected:
    static inline const QString admin = QStringLiteral("admin@velmora.example");
    static inline const QString lee = QStringLiteral("lee@velmora.example");

    cloud::FixedClock clock{1'760'000'000LL * 1'000'000};
    cloud::ScopedClock useClock{clock};

    void SetUp() override {
        WindowFixture::SetUp();
        // Focus checks need an active window, also in a real X session.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        provision(admin, true, QStringLiteral("Main Admin"));
        provision(lee, true, QStringLiteral("Lee Park"));
        signIn(admin);
    }

    // The advisor as the signed-in member saves it from the dialog.
    void addAdvisor(const QString& email, const QString& name, const QString& specialty = "Admissions",
                    bool available = true) {
        await(store->upsertAdvisorAdminAndSync(
            {.email = email, .name = name, .specialty = specialty, .isAvailable = available}));
    }
    // The advisor's own session marks them online.
    void markOnline(const QString& email) { await(store->markStaffPresence(email, true)); }

    // The tab as the shell shows it: in a scrolling column.
    StaffTeamTab* openTab() {
        auto* tab = new StaffTeamTab;
        auto* page = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(), 0);
        page->add(tab);
        open(page);
        return tab;
    }
    AdvisorAdminDialog* openedDialog() { return qobject_cast<AdvisorAdminDialog*>(ui::openDialog(&window)); }

    void clickManage(StaffTeamTab* tab, const QString& email) {
        AdvisorListView* list = tab->advisorList();
        const QRect manage = list->manageRect(email);
        ASSERT_FALSE(manage.isEmpty()) << email.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, manage.center());
        settle();
    }

    bool hasAccount(const QString& email) {
        return owner().findAccount(email).has_value();
    }
};

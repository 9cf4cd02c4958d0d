/*
 * Drives the assembled application through whole student sessions, by clicks on its widgets and by
 * a password change made outside the app. SetUp puts the root view into the fixture's window and
 * then awaits the store's bootstrap. The tests wait on routedTo, which looks at the view shown by
 * the single router, and compare the router's key with the session.
 */
#include "WindowFixture.h"

#include "app/SessionRouter.h"
#include "app/VelmoraApp.h"
#include "shell/LoginPage.h"
#include "shell/RoleGatewayPage.h"
#include "student/StudentShell.h"
#include "ui/TextField.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The whole window as the module shows it: the root view over a bootstrapped store.
class JourneyTest : public WindowFixture {
protected:
    VelmoraApp* app = nullptr;

    void SetUp() override {
        WindowFixture::SetUp();
        // The root view exists before the store is bootstrapped, so the router has to follow the
        // outcome rather than find it ready.
        app = new VelmoraApp(&window);
        app->setGeometry(window.rect());
        app->show();
        await(store->bootstrap());
    }

    // Gives nullptr while a second page lies on the stack. routedTo passes that on, so a wait for
    // a view also waits until pages such as the sign-in have gone from above the router.
    SessionRouter* onlyRouter() const {
        const QList<QWidget*> pages = app->pages()->pages();
        return pages.size() == 1 ? qobject_cast<SessionRouter*>(pages.first()) : nullptr;
    }
    template <class View> View* routedTo() const {
        SessionRouter* router = onlyRouter();
        return router ? qobject_cast<View*>(router->shownView()) : nullptr;
    }
};

TEST_F(JourneyTest, VisitorSignsInFromTheGatewayAndSignsOutBackToIt) {
    const QString email = QStringLiteral("ada@student.example");
    provision(email);

    ASSERT_TRUE(waitUntil([&] { return routedTo<RoleGatewayPage>() != nullptr; }));
    EXPECT_EQ(onlyRouter()->shownKey(), QStringLiteral("destination-true-null-guest"));
    click(routedTo<RoleGatewayPage>()->studentCard()->button());

    auto* login = qobject_cast<LoginPage*>(app->pages()->top());
    ASSERT_NE(login, nullptr);
    // Typed with outer spaces and capitals; the shell and the key below must still carry the
    // provisioned lower-case address.
    login->emailField()->setText(QStringLiteral("  Ada@Student.example "));
    login->passwordField()->setText(QString::fromUtf8(password));
    click(login->submitButton());

    ASSERT_TRUE(waitUntil([&] { return routedTo<StudentShell>() != nullptr; }));
    EXPECT_EQ(routedTo<StudentShell>()->email(), email);
    EXPECT_EQ(onlyRouter()->shownKey(), "destination-true-UserRole.student-" + email);

    // The sign-out is on the profile page.
    click(routedTo<StudentShell>()->profileButton());
    click(button(QStringLiteral("Sign out of student workspace"), app->pages()->top()));
    ASSERT_TRUE(waitUntil([&] { return routedTo<RoleGatewayPage>() != nullptr; }));
    EXPECT_FALSE(store->currentEmail().has_value());
    EXPECT_EQ(onlyRouter()->shownKey(), QStringLiteral("destination-true-null-guest"));
}

} // namespace

namespace {

TEST_F(JourneyTest, ASignInEndedByTheAdministratorReturnsToTheGateway) {
    const QString email = QStringLiteral("ada@student.example");
    provision(email);
    await(store->signInStudent(email, QString::fromUtf8(password)));
    ASSERT_TRUE(waitUntil([&] { return routedTo<StudentShell>() != nullptr; }));

    // velmora-admin set-password, from its own process; the next backend call finds the sign-in ended.
    cloud::EmbeddedOwner(*cloud::EmbeddedBackend::openUnchecked(folder.settings()))
        .setPassword(email, QStringLiteral("a new password"));
    // The sign-in was made with the old password, so this read is refused with a CloudError; the
    // test makes no sign-out call of its own.
    EXPECT_THROW(await(backend->database().get(cloud::Path{"students", email})), cloud::CloudError);

    ASSERT_TRUE(waitUntil([&] { return routedTo<RoleGatewayPage>() != nullptr; }));
    EXPECT_EQ(onlyRouter()->shownKey(), QStringLiteral("destination-true-null-guest"));
}

} // namespace

#include "WindowFixture.h"

#include "shell/SessionRouter.h"
#include "student/StudentShell.h"

#include <gtest/gtest.h>

namespace {

class StudentShellTest : public WindowFixture {};

TEST_F(StudentShellTest, ShowsTheAddressAndSignOutLeavesOneFreshRouter) {
    const QString email = "ada@student.example";
    provision(email);
    await(store->signInStudent(email, password));
    ASSERT_EQ(store->currentEmail(), email);

    auto* below = open(new QWidget);
    auto* shell = open(new StudentShell(email));
    EXPECT_NE(label(email, shell), nullptr);
    ASSERT_EQ(stack->depth(), 2);

    click(button("Sign out", shell));
    ASSERT_TRUE(waitUntil(
        [&] { return stack->depth() == 1 && qobject_cast<SessionRouter*>(stack->top()) != nullptr; }));
    settle();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_FALSE(stack->pages().contains(below));
    EXPECT_FALSE(store->currentEmail().has_value());
    EXPECT_FALSE(backend->auth().currentUser().has_value());
}

TEST_F(StudentShellTest, SignOutFromTheRoutedWorkspaceEndsOnOneRouterShowingTheGateway) {
    const QString email = "grace@student.example";
    provision(email);
    await(store->signInStudent(email, password));
    stack->replaceAll(new SessionRouter);
    StudentShell* shell = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* router = qobject_cast<SessionRouter*>(stack->top());
        shell = router ? qobject_cast<StudentShell*>(router->shownView()) : nullptr;
        return shell != nullptr;
    }));
    EXPECT_EQ(shell->email(), email);

    click(button("Sign out", shell));
    ASSERT_TRUE(waitUntil([&] {
        auto* router = qobject_cast<SessionRouter*>(stack->top());
        return stack->depth() == 1 && router && router->launchFinished() &&
               router->shownKey() == SessionRouter::destinationKey(*store) &&
               !qobject_cast<StudentShell*>(router->shownView());
    }));
    EXPECT_FALSE(store->currentEmail().has_value());
}

} // namespace

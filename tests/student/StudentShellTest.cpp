#include "WindowFixture.h"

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
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    settle();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_FALSE(stack->pages().contains(below));
    EXPECT_FALSE(store->currentEmail().has_value());
    EXPECT_FALSE(backend->auth().currentUser().has_value());
}

} // namespace

/*
 * Drives the sign-in, registration and gateway pages by keyboard and mouse and checks focus, error
 * lines and positions afterwards. Most tests open the page above an empty widget and send keys to
 * whatever holds the focus, so a misplaced focus shows up as a wrong result. A submit shows at
 * once as busy(); its outcome comes later, as a message or as a stack reduced to one
 * SessionRouter, and has to be waited for. The layout tests repeat their checks at 1280x720 and
 * 390x844.
 */
#include "WindowFixture.h"

#include "shell/LegalPages.h"
#include "shell/LoginPage.h"
#include "shell/RoleGatewayPage.h"
#include "shell/SessionRouter.h"
#include "shell/StudentRegisterPage.h"
#include "ui/Page.h"
#include "ui/TextField.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

// What a desktop user expects of the sign-in and registration pages and of the gateway: Enter submits,
// the focus starts in the first empty field and Tab goes in reading order, errors come into view with the
// focus and go when their field is edited, and the cookie card lines up with the card above it.

namespace {

using records::UserRole;

class DesktopHabitsTest : public WindowFixture {
protected:
    // As a member it lasts for the whole test body; C++ builds it after the WindowFixture base and
    // destroys it before that base.
    ScopedTheme theme;

    // The empty widget below makes the stack two deep. A hand-over that replaced just the top page
    // would leave two pages, and handedOverToFreshRouter() would stay false.
    template <class Page> Page* openAbove(Page* page) {
        stack->push(new QWidget);
        return open(page);
    }
    // Both conditions matter: a SessionRouter on top of older pages does not count, and neither
    // does a single page of another type.
    bool handedOverToFreshRouter() const {
        const QList<QWidget*> pages = stack->pages();
        return pages.size() == 1 && qobject_cast<SessionRouter*>(pages.first()) != nullptr;
    }
    // Types into the focused widget and presses a key there, as a user at the keyboard does.
    void type(const QString& text) { QTest::keyClicks(window.focusWidget(), text); }
    // The focused widget is looked up at each call, so a key sent after Tab reaches the control
    // that Tab moved to. Some widget in the window must hold the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.focusWidget(), key, modifiers);
    }

    // The controls under root in the order Tab visits them.
    QList<QWidget*> tabOrder(QWidget* root) const {
        QList<QWidget*> order;
        // Qt's focus chain is a ring through the widgets of the window, so the walk ends when it
        // is back at the window. Widgets outside root are in the ring too and are filtered out.
        // The policy is tested as a bit: StrongFocus contains TabFocus and passes, ClickFocus does
        // not.
        for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
            if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus))
                order.append(w);
        return order;
    }
    // Names a control in failure messages. A line edit has no caption of its own, so it borrows
    // the label of the TextField that is its direct parent; anything else gives its class name.
    // The widget must not be null.
    static QString describe(QWidget* widget) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        if (auto* field = qobject_cast<ui::TextField*>(widget->parentWidget()))
            return field->label();
        return QString::fromUtf8(widget->metaObject()->className());
    }
    // Each next control comes later in reading order: further down, or on the same row to the right.
    void expectReadingOrder(QWidget* root, const char* page) {
        const QList<QWidget*> order = tabOrder(root);
        // With fewer than two controls the loop below would compare nothing and pass. A failed
        // ASSERT leaves just this helper; the calling test goes on with its next page.
        ASSERT_GT(order.size(), 2) << page;
        for (int i = 1; i < order.size(); ++i) {
            // The controls can have different parents, so both rectangles are brought into root's
            // coordinates before they are compared.
            const QRect before(order[i - 1]->mapTo(root, QPoint(0, 0)), order[i - 1]->size());
            const QRect after(order[i]->mapTo(root, QPoint(0, 0)), order[i]->size());
            // Two controls share a row when their vertical extents overlap. With tops 100 and 110
            // and heights of 40 the bottoms are 139 and 149; 139 > 110, so the left edges decide.
            // With the second top at 150, 139 > 150 fails and the tops decide.
            const bool sameRow =
                std::min(before.bottom(), after.bottom()) > std::max(before.top(), after.top());
            const bool later = sameRow ? after.left() > before.left() : after.top() > before.top();
            EXPECT_TRUE(later) << page << ": " << describe(order[i - 1]).toStdString() << " then "
                               << describe(order[i]).toStdString();
        }
    }
};

TEST_F(DesktopHabitsTest, EnterInTheSignInFormSignsInOnceWhateverIsPressedWhileBusy) {
    provision("ana@student.example");
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Qt reports the main Return key and the keypad's Enter as different key codes, so a handler
    // for one of them could miss the other.
    for (const Case& c : {Case{"Return", Qt::Key_Return, Qt::NoModifier},
                          Case{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(c.name);
        // Drops the page of the previous round, so that each round types into a new, empty form.
        stack->replaceAll(new QWidget);
        settle();
        auto* page = openAbove(new LoginPage(UserRole::student));
        ASSERT_EQ(window.focusWidget(), page->emailField()->lineEdit());
        type(QStringLiteral("ana@student.example"));
        key(Qt::Key_Tab);
        ASSERT_EQ(window.focusWidget(), page->passwordField()->lineEdit());
        type(QStringLiteral("not the password"));
        // Counted just before the key, so the check below holds whatever messages earlier rounds
        // have left in the list.
        const qsizetype shown = messages().size();
        key(c.key, c.modifiers);
        // Checked without running the event loop first: the page has to be busy by the time the
        // key press returns, or the second Enter would start another sign-in.
        EXPECT_TRUE(page->busy());
        // A second Enter while busy does what the disabled button does: nothing.
        key(c.key, c.modifiers);
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
        // Gives the refusal of a wrongly started second sign-in the chance to arrive before the
        // messages are counted.
        settle();
        EXPECT_EQ(messages().size(), shown + 1) << "one sign-in, one refusal";
        EXPECT_EQ(message(), "The email or password is incorrect.");
    }

    // With the right password Enter goes all the way to the workspace.
    auto* page = openAbove(new LoginPage(UserRole::student));
    page->emailField()->setText(QStringLiteral("ana@student.example"));
    // setText() does not move the focus, so the password field has to take it before the password
    // is typed.
    page->passwordField()->lineEdit()->setFocus();
    type(password);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
}

TEST_F(DesktopHabitsTest, PagesOpenOnTheirFirstEmptyFieldAndTabGoesInReadingOrder) {
    // Functions rather than pages, because each size needs a newly built page: the starting focus
    // is judged right after opening.
    const std::pair<const char*, std::function<QWidget*()>> pages[] = {
        {"student sign-in", [] { return new LoginPage(UserRole::student); }},
        {"staff sign-in", [] { return new LoginPage(UserRole::staff); }},
        {"registration", [] { return new StudentRegisterPage; }},
        {"gateway", [] { return new RoleGatewayPage; }},
    };
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        resizeWindow(size.width(), size.height());
        for (const auto& [name, make] : pages) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size.width()));
            stack->replaceAll(new QWidget);
            settle();
            QWidget* page = openAbove(make());
            if (auto* login = qobject_cast<LoginPage*>(page)) {
                EXPECT_EQ(window.focusWidget(), login->emailField()->lineEdit())
                    << window.focusWidget()->metaObject()->className()
                    << describe(window.focusWidget()).toStdString();
            }
            // The country and intake are filled in already; the name is the first empty field.
            if (auto* registration = qobject_cast<StudentRegisterPage*>(page)) {
                EXPECT_EQ(window.focusWidget(), registration->nameField()->lineEdit());
            }
            expectReadingOrder(page, name);
        }
    }
}

// An empty form fails on both fields at once, which lets the test see that editing one field
// leaves the error of the other alone.
TEST_F(DesktopHabitsTest, AnErrorLineGoesWhenItsFieldIsEditedAndTheOthersStay) {
    auto* page = openAbove(new LoginPage(UserRole::student));
    click(page->submitButton());
    EXPECT_EQ(page->emailField()->error(), "Enter your email address.");
    EXPECT_EQ(page->passwordField()->error(), "Password should be at least 6 characters.");
    EXPECT_EQ(window.focusWidget(), page->emailField()->lineEdit());
    // The keys go to the focused widget, which the line above has shown to be the email field.
    type(QStringLiteral("ana"));
    EXPECT_TRUE(page->emailField()->error().isEmpty());
    EXPECT_EQ(page->passwordField()->error(), "Password should be at least 6 characters.");
    // The next submit judges again.
    click(page->submitButton());
    // The field now holds "ana", which is not empty but no address either. The different sentence
    // shows that the second submit looked at the new text.
    EXPECT_EQ(page->emailField()->error(), "Enter a valid email address.");
    EXPECT_EQ(page->passwordField()->error(), "Password should be at least 6 characters.");
}

TEST_F(DesktopHabitsTest, ASubmitWithErrorsBringsTheFirstFieldInErrorIntoViewAndFocusesIt) {
    // The narrow window makes the form taller than its viewport; the two assertions before the
    // cases prove that the name field and the button are not in view together.
    resizeWindow(390, 844);
    auto* page = openAbove(new StudentRegisterPage);
    auto* scroll = page->findChild<ui::ScrollColumn*>();
    ASSERT_NE(scroll, nullptr);
    // Maps the widget into the viewport and asks for its whole rectangle, so a field that is cut
    // off at an edge counts as out of view.
    const auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(shown);
    };
    QCheckBox* terms = page->termsBox();
    // The box has to be on screen to be clicked. The terms must be accepted here because the
    // create button is disabled without them and no submit would happen.
    scroll->ensureWidgetVisible(terms);
    settle();
    QTest::mouseClick(terms, Qt::LeftButton, {}, terms->rect().center());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    ASSERT_TRUE(inView(page->createButton()));
    ASSERT_FALSE(inView(page->nameField()));

    struct Case {
        const char* name;
        QString fullName;
        QString email;
        // Pointer to the getter of the field that should be the first in error for this case; it
        // is called on the page after the submit.
        ui::TextField* (StudentRegisterPage::*first)() const;
    };
    const Case cases[] = {
        {"nothing filled in", "", "", &StudentRegisterPage::nameField},
        {"only the address missing", "Ana Perera", "", &StudentRegisterPage::emailField},
        {"only the password missing", "Ana Perera", "ana@student.example",
         &StudentRegisterPage::passwordField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->nameField()->setText(c.fullName);
        page->emailField()->setText(c.email);
        // An empty password keeps each case invalid, so the submit stops at the form's own checks
        // and no registration starts.
        page->passwordField()->setText({});
        // Back to the bottom in each round, because the previous case has scrolled up to its
        // field.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        page->createButton()->setFocus();
        key(Qt::Key_Return);
        ui::TextField* field = (page->*c.first)();
        EXPECT_FALSE(field->error().isEmpty());
        EXPECT_EQ(window.focusWidget(), field->lineEdit());
        // The error line makes the field taller, so its position is measured after the layout has
        // taken that in.
        settle();
        // The whole field, its error line included, as the page is finally laid out.
        EXPECT_TRUE(inView(field));
        EXPECT_FALSE(page->busy());
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Presses Enter twice with the same filled-in form, so the accepted terms are the one difference
// between the press that does nothing and the press that registers.
TEST_F(DesktopHabitsTest, EnterRegistersOnlyOnceTheTermsAreAccepted) {
    auto* page = openAbove(new StudentRegisterPage);
    page->nameField()->setText(QStringLiteral("Ana Perera"));
    page->emailField()->setText(QStringLiteral("ana@student.example"));
    page->passwordField()->lineEdit()->setFocus();
    type(password);
    // The button is disabled without the terms, and so is Enter: no sentence, no account.
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(page->busy());
    QTest::mouseClick(page->termsBox(), Qt::LeftButton, {}, page->termsBox()->rect().center());
    // The click was on the terms box, so the focus is put back into the password field for the
    // second Enter.
    page->passwordField()->lineEdit()->setFocus();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_EQ(store->currentEmail(), "ana@student.example");
}

// The cookie card and the card above it share one width on every page that shows it.
TEST_F(DesktopHabitsTest, TheCookieCardIsAsWideAsTheCardAboveIt) {
    // Left edge and the edge one past the last pixel, in window coordinates. Comparing the pair
    // checks position and width together: a card at x 20 and 350 wide gives 20 and 370.
    const auto edges = [this](QWidget* widget) {
        const QPoint left = widget->mapTo(&window, QPoint(0, 0));
        return std::pair{left.x(), left.x() + widget->width()};
    };
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        resizeWindow(size.width(), size.height());
        SCOPED_TRACE(size.width());
        const std::pair<const char*, std::function<QWidget*()>> pages[] = {
            {"gateway", [] { return new RoleGatewayPage; }},
            {"sign-in", [] { return new LoginPage(UserRole::student); }},
            {"registration", [] { return new StudentRegisterPage; }},
        };
        for (const auto& [name, make] : pages) {
            SCOPED_TRACE(name);
            stack->replaceAll(make());
            settle();
            auto* cookie = window.findChild<CookieNoticeCard*>();
            ASSERT_NE(cookie, nullptr);
            // The card above: the nearest earlier block of the column that holds the cookie card.
            QWidget* column = cookie->parentWidget();
            QWidget* above = nullptr;
            QWidget* cookieBlock = cookie;
            // indexOf() gives -1 when the layout does not hold the block directly and 0 when
            // nothing comes before it. In both cases the search moves one parent up, with the old
            // column as the new block, until something precedes it.
            while (column && column->layout() && column->layout()->indexOf(cookieBlock) <= 0) {
                cookieBlock = column;
                column = column->parentWidget();
            }
            ASSERT_NE(column, nullptr);
            const int at = column->layout()->indexOf(cookieBlock);
            // QLabel derives from QFrame, so plain text has to be ruled out by name.
            const auto isCard = [](QWidget* widget) {
                return qobject_cast<QFrame*>(widget) && !qobject_cast<QLabel*>(widget);
            };
            // Walks upwards from the block just before the cookie card. Spacers and nested layouts
            // have no widget and are passed over; a wrapper is accepted when the first child found
            // in it is a card.
            for (int i = at - 1; i >= 0 && !above; --i) {
                QWidget* candidate = column->layout()->itemAt(i)->widget();
                if (candidate && (isCard(candidate) || isCard(candidate->findChild<QWidget*>())))
                    above = candidate;
            }
            ASSERT_NE(above, nullptr);
            EXPECT_EQ(edges(cookie), edges(above)) << above->metaObject()->className();
        }
    }
}

} // namespace

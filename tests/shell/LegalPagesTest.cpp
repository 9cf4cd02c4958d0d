/*
 * Opens the legal document pages, the footer links and the cookie notice in a window and checks
 * their texts, links, contact address and fit. One parameterised test runs over a table with the
 * expected title, subtitle and sections of each kind; the others follow links on the page stack. A
 * followed link adds a page on top, so the tests read the result from the top of the stack and
 * take that page off again before the next link.
 */
#include "WindowFixture.h"

#include "cloud/Settings.h"
#include "shell/LegalPages.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QDir>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using records::LegalDocumentKind;

namespace {

// What one kind of page must show. The order of the sections counts, because the test compares
// their positions as well as their presence.
struct LegalCase {
    LegalDocumentKind kind;
    QString title;
    QString subtitle;
    QStringList sections;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LegalCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LegalCase& c, std::ostream* out) {
    *out << c.title.toStdString();
}

const QList<LegalCase> legalCases{
    {LegalDocumentKind::privacy,
     "Privacy Policy",
     "How Velmora collects, uses, stores, and protects lead, student, communication, and support data across "
     "the app.",
     {"What we collect", "Why we use it", "Service providers we rely on",
      "Communications, reminders, and logs", "Who can access it", "Community and testimonials",
      "How long we keep it", "Your privacy rights", "Marketing preferences", "Your choices"}},
    {LegalDocumentKind::terms,
     "Terms of Use",
     "The rules for using Velmora services, uploads, community features, communication tools, and support "
     "workflows.",
     {"Use of the platform", "Community rules", "Student content, uploads, and messaging",
      "Records, reminders, and operations", "Official sources and independent service", "Service controls",
      "Marketing communications"}},
    {LegalDocumentKind::disclaimer,
     "Service Disclaimer",
     "Important notes about course information, official sources, student support, and third-party links.",
     {"Course and university information", "Advice and support", "Third-party links",
      "Automated messages and reminders"}},
    {LegalDocumentKind::takedown,
     "Content & Takedown Contact",
     "How to report copyright, trademark, content, or safety concerns to Velmora.",
     {"How to report a concern", "What to include", "How we respond"}},
};

class LegalPagesTest : public WindowFixture {
protected:
    // Gives an empty string when there is no page or no title bar, so a test fails on the
    // comparison instead of following a null pointer.
    QString topTitle() const {
        auto* bar = stack->top() ? stack->top()->findChild<ui::AppBar*>() : nullptr;
        return bar ? bar->title() : QString();
    }
    LegalDocumentPage* topLegalPage() const { return qobject_cast<LegalDocumentPage*>(stack->top()); }
};

// Adds the parameter to the same fixture, so TEST_P bodies can use topTitle() next to the plain
// tests of LegalPagesTest.
class LegalDocumentKindTest : public LegalPagesTest, public ::testing::WithParamInterface<LegalCase> {};

TEST_P(LegalDocumentKindTest, ShowsTitleSubtitleSectionsInOrderAndTheSameHeaderTiles) {
    const LegalCase& c = GetParam();
    auto* page = open(new LegalDocumentPage(c.kind));
    EXPECT_EQ(topTitle(), c.title);

    const QStringList shown = texts(page);
    // Title bar and header both carry the title.
    EXPECT_GE(shown.count(c.title), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(c.subtitle));
    // Starts at -1 so that a section at index 0 passes. indexOf() also gives -1 for a missing
    // text, which is never greater than the previous position, so one comparison catches both
    // faults: after 7, a 9 passes, while a 5 or a -1 fails.
    qsizetype previous = -1;
    for (const QString& section : c.sections) {
        const qsizetype at = shown.indexOf(section);
        EXPECT_GT(at, previous) << section.toStdString() << " missing or out of order";
        previous = at;
    }
    // The help block has to come after the last section; previous still holds that section's
    // position.
    EXPECT_GT(shown.indexOf("Need help?"), previous);
    for (const QString& text :
         {QStringLiteral("29 Mar 2026"), QStringLiteral("Last updated"), QStringLiteral("UK-first"),
          QStringLiteral("Scope"), QStringLiteral("Contact"), QStringLiteral("hello@velmora.example"),
          QStringLiteral("These pages are here to make the service clearer and safer, but "
                         "they do not replace professional legal advice."),
          QStringLiteral("For privacy, content, or rights concerns, contact Velmora "
                         "directly."),
          QStringLiteral("Email: hello@velmora.example")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
}

// The lambda gives each case the name of its kind in the test list. GoogleTest requires these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, LegalDocumentKindTest, ::testing::ValuesIn(legalCases),
                         [](const auto& info) { return records::name(info.param.kind).toStdString(); });

TEST_F(LegalPagesTest, PrivacyLinkOnThePrivacyPageOpensASecondPageAndBackReturnsToTheFirst) {
    auto* first = open(new LegalDocumentPage(LegalDocumentKind::privacy));
    // The link leads to the kind that is already open; it still has to add a page, not be ignored
    // or reuse the current one.
    click(first->findChild<LegalFooterLinks*>()->link(LegalDocumentKind::privacy));
    ASSERT_EQ(stack->depth(), 2);
    auto* second = topLegalPage();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->kind(), LegalDocumentKind::privacy);

    QToolButton* back = second->findChild<ui::AppBar*>()->backButton();
    ASSERT_TRUE(back->isVisibleTo(&window));
    click(back);
    EXPECT_EQ(stack->depth(), 1);
    // Compares pointers: going back must show the very page that was left, not a new one of the
    // same kind.
    EXPECT_EQ(stack->top(), first);
}

TEST_F(LegalPagesTest, FooterLinksOpenTheirKinds) {
    auto* links = new LegalFooterLinks(false);
    // The links stand alone on the stack here, which shows that they can open pages without a
    // legal page or card around them.
    open(links);
    const QList<std::pair<QString, LegalDocumentKind>> expected{
        {"Privacy Policy", LegalDocumentKind::privacy},
        {"Terms of Use", LegalDocumentKind::terms},
        {"Disclaimer", LegalDocumentKind::disclaimer},
        {"Content / Takedown", LegalDocumentKind::takedown}};
    for (const auto& [text, kind] : expected) {
        SCOPED_TRACE(text.toStdString());
        auto* link = button(text, links);
        ASSERT_NE(link, nullptr);
        // Finding the link by its text and by its kind must give the same widget; otherwise a
        // caption could sit on the wrong document.
        EXPECT_EQ(link, links->link(kind));
        click(link);
        ASSERT_EQ(stack->depth(), 2);
        ASSERT_NE(topLegalPage(), nullptr);
        EXPECT_EQ(topLegalPage()->kind(), kind);
        // Back to the links alone, so the depth of 2 in the next round again means exactly one new
        // page.
        stack->pop();
        settle();
    }
}

TEST_F(LegalPagesTest, CookieNoticeShowsItsTextsAndLinksInBothSizes) {
    for (bool compact : {true, false}) {
        auto* card = open(new CookieNoticeCard(compact));
        const QStringList shown = texts(card);
        EXPECT_TRUE(shown.contains("Cookie and storage notice"));
        EXPECT_TRUE(shown.contains(
            "Velmora currently relies on essential cookies or secure browser storage for sign-in, session "
            "continuity, uploads, and core portal functions. If non-essential analytics or marketing tools "
            "are "
            "added later, Velmora should ask for separate consent before turning them on."));
        auto* links = card->findChild<LegalFooterLinks*>();
        ASSERT_NE(links, nullptr);
        click(links->link(LegalDocumentKind::takedown));
        ASSERT_NE(topLegalPage(), nullptr);
        EXPECT_EQ(topLegalPage()->kind(), LegalDocumentKind::takedown);
        // Clears both the card and the page its link has opened before the other size is tried.
        stack->replaceAll(new QWidget);
        settle();
    }
}

TEST_F(LegalPagesTest, ContactAddressComesFromTheSetting) {
    // Starts from a copy of the current settings and changes one key, so the pages see the other
    // values as they were.
    cloud::Settings settings = cloud::Settings::current();
    settings.set("legal/contact_email", "rights@consultancy.example");
    // Must be in place before the pages are built, and as a local variable it lasts until the end
    // of the test.
    cloud::ScopedSettings scoped(settings);

    for (LegalDocumentKind kind : {LegalDocumentKind::privacy, LegalDocumentKind::takedown}) {
        auto* page = open(new LegalDocumentPage(kind));
        const QStringList shown = texts(page);
        EXPECT_TRUE(shown.contains("rights@consultancy.example"));
        EXPECT_TRUE(shown.contains("Email: rights@consultancy.example"));
        // The sections that name the address name the configured one.
        EXPECT_TRUE(shown.filter("rights@consultancy.example").size() >= 3)
            << shown.join(" | ").toStdString();
        // filter() matches parts of strings, so the default address would be found inside a longer
        // paragraph too.
        EXPECT_TRUE(shown.filter("hello@velmora.example").isEmpty());
    }
}

TEST_F(LegalPagesTest, PageFitsItsTextAtDesktopAndPhoneWidths) {
    ScopedTheme theme;
    auto* page = open(new LegalDocumentPage(LegalDocumentKind::privacy));
    auto* column = page->findChild<ui::ScrollColumn*>();
    ASSERT_NE(column, nullptr);
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots/";
    QDir().mkpath(folder);
    for (QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        const QString name = QString("legal-privacy-%1x%2").arg(size.width()).arg(size.height());
        EXPECT_TRUE(page->grab().save(folder + name + ".png"));
        // The second picture shows the end of the document, which the first cannot contain when
        // the text is longer than the window.
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        settle();
        page->grab().save(folder + name + "-end.png");
        // Back to the top, so the first picture of the next size does not start at the end of the
        // text.
        column->verticalScrollBar()->setValue(0);
        // No wrapped text is cut: every label is at least as tall as its text needs at its width.
        for (auto* text : column->content()->findChildren<QLabel*>()) {
            // Only labels whose height depends on their width are measured, which for a QLabel
            // means wrapped text; hidden and empty ones have nothing to cut.
            if (text->isVisibleTo(page) && text->hasHeightForWidth() && !text->text().isEmpty()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            }
        }
        // The links stay inside the page's width.
        auto* links = page->findChild<LegalFooterLinks*>();
        // Maps the point one past each link's last pixel into the page. A link at x 300 that is 90
        // wide gives 390, which still fits a 390 px window.
        for (auto* link : links->findChildren<QAbstractButton*>())
            EXPECT_LE(link->mapTo(page, QPoint(link->width(), 0)).x(), size.width())
                << link->text().toStdString();
    }
    // The window still has the size of the last round, 390x844, which is the size in the picture's
    // name.
    auto* card = open(new CookieNoticeCard(false));
    card->grab().save(folder + "cookie-notice-390x844.png");
}

} // namespace

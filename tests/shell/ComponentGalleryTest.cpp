/*
 * Builds one page out of the shared shell components and checks that no wrapped label on it is
 * given less height than its text needs. galleryPage puts the widgets together in a scrolling
 * column under an app bar; the test opens that page once, resizes the window from desktop to phone
 * size, measures the visible labels after each resize and saves pictures of the result. A
 * component added to the column is covered without any change to the test.
 */
#include "WindowFixture.h"

#include "shell/ActionItem.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/FeatureBullet.h"
#include "shell/HeroSummary.h"
#include "shell/HomeWorkspaceMetricCard.h"
#include "shell/InfoChip.h"
#include "shell/ListingTile.h"
#include "shell/MetricCard.h"
#include "shell/PortalHeader.h"
#include "shell/PremiumFeatureTile.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "shell/SupportStep.h"
#include "shell/UnavailableActionButton.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Every shared component on one scrolling page, as the workspaces compose them.
QWidget* galleryPage() {
    auto* column = new ui::ScrollColumn(1180);
    column->add(new PortalHeader(
        QStringLiteral("Staff workspace"),
        QStringLiteral("Cases, consultations and documents for every student in one place.")));
    column->add(new HeroSummary(
        QStringLiteral("Plan your UK study journey"),
        QStringLiteral("Move from discovery to application with one guided consultancy flow: "
                       "shortlist universities, upload documents, book advice, and track each "
                       "next step."),
        {{QStringLiteral("Universities"), QStringLiteral("128")},
         {QStringLiteral("Courses"), QStringLiteral("2,410")},
         {QStringLiteral("Shortlisted"), QStringLiteral("6")}}));
    column->add(new StatusBanner(
        QStringLiteral("These pages are here to make the service clearer and safer, but they "
                       "do not replace professional legal advice."),
        StatusBanner::informationTone));
    column->add(
        new StatusBanner(QStringLiteral("Could not load your documents."), StatusBanner::warningTone));

    // The chips and the links each need a plain widget to carry their flow layout, because the
    // section card below takes a list of widgets. Both are built before that list uses them.
    auto* chips = new QWidget;
    auto* flow = new ui::FlowLayout(chips, 8, 8);
    flow->addWidget(new InfoChip(ui::icons::verified_user, QStringLiteral("Secure sign-in")));
    flow->addWidget(new InfoChip(ui::icons::folder, QStringLiteral("Documents ready")));
    flow->addWidget(new InfoChip(ui::icons::support_agent, QStringLiteral("Advisor support")));
    auto* links = new QWidget;
    auto* linkRow = new ui::FlowLayout(links, 12, 10);
    linkRow->addWidget(new ExternalResourceButton(
        QStringLiteral("Official website"), QStringLiteral("https://example.org"), ui::icons::open_in_new));
    // The link button and its unavailable counterpart stand side by side, so both forms are
    // measured in the same row.
    linkRow->addWidget(new UnavailableActionButton(QStringLiteral("Unavailable"),
                                                   QStringLiteral("Not ready yet."), ui::icons::download));
    column->add(new SectionCard(
        QStringLiteral("What to verify on the official university website"),
        ui::columnOf(
            {chips,
             new DetailBullet(QStringLiteral("Current entry requirements, English language requirements, and "
                                             "required documents.")),
             new DetailBullet(
                 QStringLiteral("Latest tuition fees, study mode, course structure, and available "
                                "intakes.")),
             new ActionItem(
                 QStringLiteral("MFA enforcement is active"),
                 QStringLiteral("The staff workspace stays blocked until Velmora sign-in reports a valid "
                                "second factor on the current sign-in session."),
                 StatusBanner::warningTone),
             links},
            8),
        new InfoChip(ui::icons::check_circle, QStringLiteral("3 chosen"))));

    QList<QWidget*> metrics;
    // The pairs are a temporary list, but as the range of the loop it lives until the loop ends,
    // so the references to label and value stay valid. The six labels are the ones whose accents
    // the metric card test checks.
    for (const auto& [label, value] : QList<std::pair<QString, QString>>{
             {QStringLiteral("Profile"), QStringLiteral("80% complete")},
             {QStringLiteral("Saved choices"), QStringLiteral("4")},
             {QStringLiteral("Applications"), QStringLiteral("2 in review")},
             {QStringLiteral("Next consultation"), QStringLiteral("Tue 16 Dec, 10:00")},
             {QStringLiteral("Documents ready"), QStringLiteral("3 of 5")},
             {QStringLiteral("Assigned counsellor"), QStringLiteral("Amara Okafor")}})
        metrics.append(new HomeWorkspaceMetricCard(label, value, ui::icons::insights));
    column->add(new AdaptiveWrapGrid(metrics, 170, 150.0, 12, 12));

    // Unlike the home tiles, these cards take the icon by name and the colour as a number with the
    // alpha in its top byte: 0xFF2D6465 is opaque with red 0x2D, green 0x64 and blue 0x65. The
    // last label is much longer than the other two, which puts cards with different text lengths
    // into one grid.
    QList<QWidget*> staff{new MetricCard({QStringLiteral("Open support cases"), QStringLiteral("12"),
                                          QStringLiteral("support_agent"), 0xFF2D6465}),
                          new MetricCard({QStringLiteral("Consultations this week"), QStringLiteral("7"),
                                          QStringLiteral("event"), 0xFFA56B55}),
                          new MetricCard({QStringLiteral("Documents waiting for review by the team"),
                                          QStringLiteral("31"), QStringLiteral("description"), 0xFF5F8091})};
    column->add(new AdaptiveWrapGrid(staff, 220, 160.0, 12, 12));

    // The four tiles share one long description, so a difference between them can come only from
    // the title.
    QList<QWidget*> features;
    for (const QString& title :
         {QStringLiteral("Travel cards and Railcards"), QStringLiteral("Banking setup"),
          QStringLiteral("GP and NI support"), QStringLiteral("Post-arrival staff support")})
        features.append(new PremiumFeatureTile(
            ui::icons::auto_awesome, title,
            QStringLiteral(
                "Step-by-step help for the first weeks in the UK, with the documents to bring, the offices "
                "to visit, what each one asks for and how long every step usually takes to complete.")));
    // The third argument is std::nullopt here and for the support steps, where the metric grids
    // pass 150.0 and 160.0, so the page covers both forms of the grid.
    column->add(new AdaptiveWrapGrid(features, 240, std::nullopt, 12, 12));

    column->add(
        new AdaptiveWrapGrid({new SupportStep(QStringLiteral("1"), QStringLiteral("Tell us what you need"),
                                              QStringLiteral("Open a support case from the hub.")),
                              new SupportStep(QStringLiteral("2"), QStringLiteral("An advisor replies"),
                                              QStringLiteral("Usually within one working day."))},
                             280, std::nullopt, 12, 12));

    // The feature bullets get a dark gradient frame of their own, while the rest of the column
    // goes without one. The layout is created with the frame as its parent, so it is installed on
    // the frame right away.
    auto* dark = new ui::GradientFrame({ui::palette::seed, ui::palette::ink});
    auto* darkColumn = new QVBoxLayout(dark);
    darkColumn->setContentsMargins(20, 20, 20, 20);
    darkColumn->addWidget(
        new FeatureBullet(QStringLiteral("Airport pickup coordination for your arrival day.")));
    darkColumn->addWidget(new FeatureBullet(QStringLiteral("Accommodation shortlist checked by the team.")));
    column->add(dark);
    // The tile needs a callback, but the test never clicks it, so an empty one is enough.
    column->add(new ListingTile(QStringLiteral("Room in Hyde Park"),
                                QStringLiteral("Leeds, 10 minutes to campus"), QStringLiteral("GBP 180/week"),
                                [] {}));
    // The stretch has to come last: it takes the height left over below the content, so the
    // components are not spread out on a tall window.
    column->column()->addStretch(1);
    return ui::pageWithAppBar(new ui::AppBar(QStringLiteral("Components")), column);
}

} // namespace

// Adds nothing to WindowFixture; TEST_F takes the name of the suite from the class, so the gallery
// needs one of its own.
class ComponentGallery : public WindowFixture {};

TEST_F(ComponentGallery, NoWrappedTextIsClippedAtDesktopOrPhoneWidth) {
    QWidget* page = open(galleryPage());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/");
    QDir().mkpath(folder);
    // The same page goes through both sizes, desktop first, so the phone pass also checks that
    // widgets already laid out wide adapt when the window shrinks.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        // The label heights are read below, so the layouts have to finish with the new size first.
        settle();
        auto* scroll = page->findChild<ui::ScrollColumn*>();
        // The content is reached through this pointer, so the test stops here if the column is not
        // found.
        ASSERT_NE(scroll, nullptr);
        QWidget* content = scroll->widget();
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Hidden labels are passed over because their geometry need not be up to date. A label
            // without height for width, such as one that does not wrap, has no wrapped lines to
            // lose.
            if (!label->isVisibleTo(page) || !label->hasHeightForWidth())
                continue;
            // The needed height is computed for the width the label really has. If its text takes
            // 60 pixels at that width and the layout gave it 40, the check fails, and the message
            // names the text.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        // The whole column, not just the visible part of it.
        content->grab().save(folder + QStringLiteral("components-%1.png").arg(size.width()));
        // This second picture shows the page as the window does, with the app bar and the part of
        // the column in view. The width in the file name keeps the two sizes from overwriting each
        // other.
        page->grab().save(folder + QStringLiteral("components-view-%1.png").arg(size.width()));
    }
}

/*
 * Exercises small UI helpers: address opening and filtering, icon lookup, duration scaling, the
 * keyed switcher and the text field. Tests change global behaviour through scoped objects:
 * ScopedServices swaps in a recording opener and a storage folder, and ScopedDurationScale shrinks
 * animation times, each until its scope ends. The address tests run tables of inputs and check the
 * result and, for openUrl, whether the opener was reached. The switcher test also has to run the
 * event loop by hand, because a replaced child is deleted only after its fade.
 */
#include "TempDataDir.h"

#include "ui/AnimatedSwitcher.h"
#include "ui/Effects.h"
#include "ui/IconCodepoints.h"
#include "ui/Services.h"
#include "ui/TextField.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the event loop by hand. DeferredDelete events are sent explicitly because processEvents
// alone does not deliver them when no event loop is running. The rounds are repeated because
// handling one event can post another, such as a finished fade that asks for a deletion.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(UrlOpener, OpensOnlyWebAuthenticatorAndStoredFileAddresses) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("storage"));
    // Both files really exist, so secret.txt can be refused only for where it lies, while
    // storage/missing.pdf below is refused for not being there.
    QFile stored(root.filePath(QStringLiteral("storage/file.pdf")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.close();
    QFile outside(root.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    QList<QUrl> opened;
    ui::Services services;
    // Records the address in place of handing it to the desktop, so running the test opens no
    // browser. The list is captured by reference and declared before the services, so it outlives
    // them.
    services.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    services.storageRoot = root.filePath(QStringLiteral("storage"));
    ui::ScopedServices scoped(services);

    const struct {
        QString address;
        bool allowed;
    } cases[] = {
        {QStringLiteral("https://www.ucas.com/"), true},
        {QStringLiteral("HTTP://example.org/a?b=c"), true},
        {QStringLiteral("otpauth://totp/Velmora:a%40b?secret=ABC&issuer=Velmora"), true},
        {QUrl::fromLocalFile(root.filePath(QStringLiteral("storage/file.pdf"))).toString(), true},
        {QUrl::fromLocalFile(root.filePath(QStringLiteral("secret.txt"))).toString(), false},
        {QUrl::fromLocalFile(root.filePath(QStringLiteral("storage/../secret.txt"))).toString(), false},
        {QUrl::fromLocalFile(root.filePath(QStringLiteral("storage/missing.pdf"))).toString(), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.org/file"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(ui::openUrl(QUrl(c.address)), c.allowed) << c.address.toStdString();
        // The return value alone would not show that a refused address stayed away from the
        // opener; an empty list does.
        EXPECT_EQ(opened.size(), c.allowed ? 1 : 0) << c.address.toStdString();
    }
}

TEST(UrlOpener, ReportsAnOpenerThatDidNotOpen) {
    ui::Services services;
    // The address itself is acceptable, so the false result can come only from the opener and must
    // be passed on to the caller.
    services.openUrl = [](const QUrl&) { return false; };
    ui::ScopedServices scoped(services);
    EXPECT_FALSE(ui::openUrl(QUrl(QStringLiteral("https://example.org"))));
}

// What people type or records carry opens only as a web address; everything else gives nothing to open.
TEST(UrlOpener, WebAddressesAloneForTypedAddresses) {
    // An empty second column means refused. The HTTPS row shows that surrounding spaces are cut
    // while letter case is kept, and the otpauth row that this filter is stricter than openUrl,
    // which accepts that scheme.
    const struct {
        QString address;
        QString web;
    } cases[] = {
        {QStringLiteral("https://meet.example/room-1"), QStringLiteral("https://meet.example/room-1")},
        {QStringLiteral("  HTTPS://Meet.Example/x  "), QStringLiteral("HTTPS://Meet.Example/x")},
        {QStringLiteral("http://example.org"), QStringLiteral("http://example.org")},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("otpauth://totp/Velmora:a%40b?secret=ABC"), QString()},
        {QStringLiteral("velmora://open"), QString()},
        {QStringLiteral("//server/share"), QString()},
        {QStringLiteral("https://"), QString()},
        {QStringLiteral("meet.example/room"), QString()},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::webAddressOrNothing(c.address), c.web) << c.address.toStdString();
        // The padded HTTPS row expects true here, so isWebAddress has to tolerate the same
        // surrounding spaces as webAddressOrNothing.
        EXPECT_EQ(ui::isWebAddress(c.address), !c.web.isEmpty()) << c.address.toStdString();
    }
}

TEST(Icons, NamedAsTheFontNamesThem) {
    EXPECT_EQ(ui::iconNamed(u"school"), ui::icons::school);
    EXPECT_EQ(ui::iconNamed(u"upload_file"), ui::icons::upload_file);
    EXPECT_EQ(ui::iconNamed(u"account_balance_wallet"), ui::icons::account_balance_wallet);
    // The font's own names, also where the C++ constant had to be renamed; unknown names are no icon.
    EXPECT_TRUE(ui::iconNamed(u"no_such_icon").isNull());
    EXPECT_TRUE(ui::iconNamed(u"").isNull());
    // "delete" is a C++ keyword and an identifier cannot start with a digit, so these constants
    // carry an extra character that the looked-up name does not have.
    EXPECT_EQ(ui::iconNamed(u"delete"), ui::icons::delete_);
    EXPECT_EQ(ui::iconNamed(u"3d_rotation"), ui::icons::n3d_rotation);
}

TEST(Effects, DurationsFollowOneScale) {
    {
        // 420 at scale 0.5 gives 210. The nested scale of 0 then takes effect, and leaving the
        // block undoes both, so 420 comes back unchanged.
        ui::ScopedDurationScale half(0.5);
        EXPECT_EQ(ui::Effects::scaled(420), 210);
        ui::ScopedDurationScale none(0);
        EXPECT_EQ(ui::Effects::scaled(1900), 0);
    }
    EXPECT_EQ(ui::Effects::scaled(420), 420);
}

TEST(AnimatedSwitcher, NewKeyReplacesTheChildAndTheSameKeyKeepsIt) {
    // With a scale of 0 the 420 ms fade needs no real waiting, only a few rounds of the event
    // loop.
    ui::ScopedDurationScale instant(0);
    QWidget window;
    auto* switcher = new ui::AnimatedSwitcher(420, &window);
    window.resize(400, 300);
    switcher->resize(400, 300);
    window.show();
    int builds = 0;
    // The label's text is the build count, and the count shows whether the switcher called the
    // builder again for a key it already had.
    const auto build = [&] {
        ++builds;
        return new QLabel(QString::number(builds));
    };
    switcher->show(QStringLiteral("a"), build);
    // A QPointer turns null when its widget is deleted, which lets the test watch the old child go
    // without touching freed memory.
    QPointer<QWidget> first = switcher->current();
    switcher->show(QStringLiteral("a"), build);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(switcher->current(), first.data());

    switcher->show(QStringLiteral("b"), build);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(switcher->key(), QStringLiteral("b"));
    // The old child is still there while it fades out, then goes.
    EXPECT_FALSE(first.isNull());
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(switcher->current()->geometry(), switcher->rect());
}

TEST(TextField, PasswordToggleAndValidationLine) {
    ui::TextField field(QStringLiteral("Password"));
    field.setPassword(true);
    EXPECT_TRUE(field.textHidden());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    // Each trigger flips the hidden state, so two of them lead back to hidden text.
    field.revealAction()->trigger();
    EXPECT_FALSE(field.textHidden());
    field.revealAction()->trigger();
    EXPECT_TRUE(field.textHidden());

    field.show();
    field.setError(QStringLiteral("Password should be at least 6 characters."));
    EXPECT_EQ(field.error(), QStringLiteral("Password should be at least 6 characters."));
    // An empty text takes the error away again; there is no separate call for clearing.
    field.setError(QString());
    EXPECT_TRUE(field.error().isEmpty());
}

} // namespace

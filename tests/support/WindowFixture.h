#pragma once

#include "ScopedTheme.h"
#include "StoreFixture.h"

#include "store/VelmoraScope.h"
#include "ui/Dialog.h"
#include "ui/Effects.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <functional>

// A window with a page stack over a store on a real data folder, with animations at zero duration.
class WindowFixture : public StoreFixture {
protected:
    ui::ScopedDurationScale instant{0};
    VelmoraScope scope{*store};
    QWidget window;
    ui::PageStack* stack = new ui::PageStack(&window);

    void SetUp() override {
        resizeWindow(1280, 720);
        window.show();
    }

    void resizeWindow(int width, int height) {
        window.resize(width, height);
        stack->setGeometry(0, 0, width, height);
        settle();
    }

    // Lets queued refreshes, zero-length animations and deferred deletions run.
    static void settle(int turns = 6) {
        for (int i = 0; i < turns; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Runs the event loop until done holds (false after the timeout).
    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            milliseconds);
    }

    template <class Page> Page* open(Page* page) {
        stack->push(page);
        settle();
        return page;
    }

    QString message() const { return ui::MessageHost::of(const_cast<QWidget*>(&window))->current(); }
    QStringList messages() const { return ui::MessageHost::of(const_cast<QWidget*>(&window))->history(); }

    // The visible button (push button, check box, ...) whose text is text, in root (default: the window).
    QAbstractButton* button(const QString& text, QWidget* root = nullptr) const {
        for (auto* b : (root ? root : const_cast<QWidget*>(&window))->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisibleTo(&window))
                return b;
        return nullptr;
    }
    // The visible label showing exactly text.
    QLabel* label(const QString& text, QWidget* root = nullptr) const {
        for (auto* l : (root ? root : const_cast<QWidget*>(&window))->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(&window))
                return l;
        return nullptr;
    }
    // Every visible label text under root, in creation order (for "is this sentence shown" checks).
    QStringList texts(QWidget* root = nullptr) const {
        QStringList all;
        for (auto* l : (root ? root : const_cast<QWidget*>(&window))->findChildren<QLabel*>())
            if (l->isVisibleTo(&window))
                all.append(l->text());
        return all;
    }
    void click(QAbstractButton* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
};

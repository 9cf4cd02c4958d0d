#pragma once

#include "HeroStats.h"
#include "StaffFixture.h"
#include "WindowFixture.h"

#include "ui/Services.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// A window over a real data folder with a signed-in staff member (Lee) or the main administrator, a URL
// opener that records what the pages ask it to open (and answers as opens says), and a clipboard that
// records what they copy. The sign-in is the
// store's own, so the store holds what a staff session loads.
class StaffPageFixture : public WindowFixture {
protected:
    static inline const QString staffEmail = consultancy::staff;
    static inline const QString adminEmail = consultancy::admin;

    QList<QUrl> opened;
    bool opens = true;
    QStringList copied;
    ui::ScopedServices services{[this] {
        ui::Services fake = ui::Services::current();
        fake.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return opens;
        };
        fake.setClipboardText = [this](const QString& text) { copied.append(text); };
        return fake;
    }()};

    // A data folder with the staff accounts only, signed in as email.
    void signInStaff(const QString& email = staffEmail) {
        for (const QString& member : {adminEmail, staffEmail})
            consultancy::provisionStaff(*backend, member, {});
        await(store->signInStaff(email, password));
    }

    // The consultancy of StaffFixture.h, signed in as email.
    void signInToConsultancy(const QString& email = staffEmail) {
        consultancy::seed(folder);
        await(store->signInStaff(email, password));
    }

    // Every visible button under root whose text is text.
    QList<QAbstractButton*> buttons(const QString& text, QWidget* root = nullptr) const {
        QList<QAbstractButton*> found;
        for (auto* b : (root ? root : const_cast<QWidget*>(&window))->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisibleTo(&window))
                found.append(b);
        return found;
    }
};

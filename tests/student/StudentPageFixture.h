#pragma once

#include "HeroStats.h"
#include "WindowFixture.h"

#include "ui/Services.h"

#include <QList>
#include <QUrl>

// A window over a real data folder with one signed-in student, and a URL opener that records what the
// pages ask it to open (and answers as opens says).
class StudentPageFixture : public WindowFixture {
protected:
    static constexpr const char* email = "ada@student.example";

    QList<QUrl> opened;
    bool opens = true;
    ui::ScopedServices services{[this] {
        ui::Services fake = ui::Services::current();
        fake.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return opens;
        };
        return fake;
    }()};

    void SetUp() override {
        WindowFixture::SetUp();
        provision(email, false, QStringLiteral("Ada Lovelace"));
        signIn(email);
        student()->name = QStringLiteral("Ada Lovelace");
    }

    std::shared_ptr<records::StudentRecord> student() { return store->studentByEmail(email); }

    // Every visible button under root whose text is text.
    QList<QAbstractButton*> buttons(const QString& text, QWidget* root = nullptr) const {
        QList<QAbstractButton*> found;
        for (auto* b : (root ? root : const_cast<QWidget*>(&window))->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisibleTo(&window))
                found.append(b);
        return found;
    }
};

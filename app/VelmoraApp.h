#pragma once

#include <QWidget>

namespace ui {
class PageStack;
}

// The root view: the theme's page background and the window's page stack, whose first page is a session
// router; a fresh start of the stack (sign-in, registration, sign-out) begins on a new router. Shown by
// the entry point under the store's scope.
class VelmoraApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Velmora Global");

    explicit VelmoraApp(QWidget* parent = nullptr);
    ui::PageStack* pages() const { return pages_; }

private:
    ui::PageStack* pages_ = nullptr;
};

#pragma once

#include "ui/Theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>

// The application's look (as the module applies it) for a scope; the plain look comes back afterwards so
// other tests measure unstyled widgets.
class ScopedTheme {
public:
    ScopedTheme() { ui::applyTheme(*qApp); }
    ~ScopedTheme() {
        qApp->setStyleSheet(styleSheet_);
        QApplication::setStyle(style_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    ScopedTheme(const ScopedTheme&) = delete;
    ScopedTheme& operator=(const ScopedTheme&) = delete;

private:
    QString styleSheet_ = qApp->styleSheet();
    QString style_ = QApplication::style()->name();
    QPalette palette_ = QApplication::palette();
    QFont font_ = QApplication::font();
};

/*
 * Sets up the application's root widget: the window title, the default locale, then a page stack
 * that fills the window without margins and starts with a SessionRouter.
 */
#include "VelmoraApp.h"

#include "shell/SessionRouter.h"
#include "ui/PageStack.h"

#include <QLocale>
#include <QVBoxLayout>

VelmoraApp::VelmoraApp(QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(title);
    // English (United States) is the one supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new ui::PageStack(this);
    layout->addWidget(pages_);
    pages_->push(new SessionRouter);
}

#include "VelmoraApp.h"

#include "app/SessionRouter.h"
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
    // Every sign-in, registration and sign-out starts the window afresh on a new router.
    pages_->setRootPageFactory([] { return new SessionRouter; });
    pages_->push(new SessionRouter);
}

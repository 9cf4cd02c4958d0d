#include "shell/CatalogPullRefresh.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"

#include <QEvent>
#include <QKeySequence>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

CatalogPullRefresh::CatalogPullRefresh(QWidget* page)
    : QObject(page)
    , page_(page) {
    bar_ = new QProgressBar(page);
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    bar_->hide();

    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), page);
    connect(reload, &QShortcut::activated, this, [this] {
        if (page_->isVisible() && ui::PageStack::isShown(page_))
            start();
    });
    page->installEventFilter(this);
}

QCoro::Task<void> CatalogPullRefresh::refresh() {
    if (refreshing_)
        co_return;
    QPointer<CatalogPullRefresh> self = this;
    refreshing_ = true;
    bar_->show();
    const ui::OnExit done([self] {
        if (!self)
            return;
        self->refreshing_ = false;
        if (ui::PageStack::isShown(self->page_))
            self->bar_->hide();
    });
    co_await VelmoraScope::store().retryCatalogLoad();
}

void CatalogPullRefresh::start() {
    VelmoraScope::store().startDetached(refresh(), QStringLiteral("CatalogPullRefresh"),
                                        QStringLiteral("Catalogue refresh failed"));
}

QScrollArea* CatalogPullRefresh::scrollArea() const {
    return scroller_;
}

void CatalogPullRefresh::findScrollArea() {
    for (QWidget* up = page_->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            scroller_ = area;
            area->viewport()->installEventFilter(this);
            return;
        }
}

bool CatalogPullRefresh::eventFilter(QObject* watched, QEvent* event) {
    // The event's type is asked first: the scroll area is read only for the two events this needs, never
    // for those its viewport gets while the scroll area is being destroyed.
    if (event->type() == QEvent::Show && watched == page_ && scroller_.isNull())
        findScrollArea(); // the list that scrolls the page is known once the page is shown inside it
    else if (event->type() == QEvent::Wheel && !scroller_.isNull() && watched == scroller_->viewport())
        pullBy(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return QObject::eventFilter(watched, event);
}

void CatalogPullRefresh::pullBy(int delta) {
    const QScrollBar* bar = scroller_->verticalScrollBar();
    const bool atTop = bar->value() == bar->minimum();
    // A pause, a turn the other way or a list that is not at its top starts the pull afresh.
    if (delta <= 0 || !atTop || !lastPull_.isValid() || lastPull_.elapsed() > pullPauseMilliseconds)
        pulled_ = 0;
    lastPull_.start();
    if (delta <= 0 || !atTop)
        return;
    pulled_ += delta;
    if (pulled_ >= pullDistance) {
        pulled_ = 0;
        start();
    }
}

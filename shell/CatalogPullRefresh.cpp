#include "shell/CatalogPullRefresh.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"

#include <QProgressBar>

CatalogPullRefresh::CatalogPullRefresh(QWidget* page)
    : QObject(page)
    , page_(page) {
    bar_ = new QProgressBar;
    bar_->hide();
}

QCoro::Task<void> CatalogPullRefresh::refresh() {
    co_await VelmoraScope::store().retryCatalogLoad();
}

void CatalogPullRefresh::start() {
    VelmoraScope::store().startDetached(refresh(), QStringLiteral("CatalogPullRefresh"),
                                        QStringLiteral("Catalogue refresh failed"));
}

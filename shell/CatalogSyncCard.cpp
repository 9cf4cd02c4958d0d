#include "shell/CatalogSyncCard.h"

#include "store/VelmoraStore.h"
#include "ui/Button.h"

CatalogSyncCard::CatalogSyncCard(const QString&, QWidget* parent)
    : QWidget(parent) {
    retry_ = new ui::Button(QStringLiteral("Retry live catalogue"), ui::Button::Variant::filled, {}, this);
    connect(retry_, &QPushButton::clicked, this, &CatalogSyncCard::retryRequested);
}

void CatalogSyncCard::showState(const VelmoraStore& store) {
    setVisible(store.catalogSyncError().has_value());
    retry_->setEnabled(!store.catalogLoading());
}

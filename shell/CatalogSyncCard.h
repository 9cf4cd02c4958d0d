#pragma once

#include <QWidget>

class VelmoraStore;
namespace ui {
class Button;
} // namespace ui

// STUB: replaced by its owner before the catalogue section lands.
// The attention card of a catalogue whose live load failed: "Catalogue sync needs attention", the store's
// sentence, the last successful sync when there was one, and "Retry live catalogue", disabled while a
// load runs. Hidden while there is no sync error.
class CatalogSyncCard : public QWidget {
    Q_OBJECT
public:
    // besideRetry: a sentence shown beside the button; empty for none.
    explicit CatalogSyncCard(const QString& besideRetry = {}, QWidget* parent = nullptr);

    // Shows the store's catalogue state now.
    void showState(const VelmoraStore& store);
    ui::Button* retryButton() const { return retry_; }

Q_SIGNALS:
    void retryRequested();

private:
    ui::Button* retry_ = nullptr;
};

#pragma once

#include "ui/Theme.h"

class QLabel;
class VelmoraStore;
namespace ui {
class Button;
} // namespace ui

// The attention card of a catalogue whose live load failed: "Catalogue sync needs attention", the store's
// sentence, the last successful sync when there was one, and "Retry live catalogue", disabled while a
// load runs. Hidden while there is no sync error. The button and the sentence beside it wrap as whole
// pieces on a narrow window.
class CatalogSyncCard : public ui::GradientFrame {
    Q_OBJECT
public:
    // besideRetry: a sentence shown beside the button; empty for none.
    explicit CatalogSyncCard(const QString& besideRetry = {}, QWidget* parent = nullptr);

    // Shows the store's catalogue state now, changing only what differs from what is shown.
    void showState(const VelmoraStore& store);
    ui::Button* retryButton() const { return retry_; }
    QLabel* errorLabel() const { return error_; }
    // "Last successful sync <age>."; hidden before any successful load.
    QLabel* lastSyncLabel() const { return lastSync_; }

Q_SIGNALS:
    void retryRequested();

private:
    QLabel* error_ = nullptr;
    QLabel* lastSync_ = nullptr;
    ui::Button* retry_ = nullptr;
};

/*
 * Shows a failed catalogue load and offers a retry, without starting one itself: a click only
 * emits retryRequested, and the owner is expected to act on it. The widgets are built once and
 * hidden; showState then copies the store's error, last load time and loading flag into them.
 * Nothing here watches the store, so the card is as current as the last showState call.
 */
#include "shell/CatalogSyncCard.h"

#include "store/Formatting.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/TextLabel.h"
#include "ui/WrappedText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A wrapping sentence that asks for the width of its one line: beside the button while the row has room
// for it, else on a row of its own, wrapped at the row's width.
class BesideSentence : public ui::TextLabel {
public:
    explicit BesideSentence(const QString& text) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        ui::styleLabel(this, ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
    }
    // The hint is the full one-line advance of the text; a wrapping QLabel's own hint would be a
    // narrower, folded block, and the flow row would then set it beside the button in several
    // lines.
    QSize sizeHint() const override {
        const int width = ui::textAdvance(font(), text());
        return {width, heightForWidth(width)};
    }
};

} // namespace

CatalogSyncCard::CatalogSyncCard(const QString& besideRetry, QWidget* parent)
    : ui::GradientFrame({ui::palette::caution, ui::palette::white}, parent) {
    setRadius(24);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    column->addWidget(ui::textLabel(QStringLiteral("Catalogue sync needs attention"),
                                    ui::TextStyle::titleMedium, 700, ui::palette::danger));
    error_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium);
    column->addWidget(error_);
    lastSync_ = ui::textLabel(QString(), ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
    column->addWidget(lastSync_);

    retry_ = ui::filledButton(QStringLiteral("Retry live catalogue"), ui::icons::refresh);
    connect(retry_, &QPushButton::clicked, this, &CatalogSyncCard::retryRequested);
    QList<QWidget*> actions{retry_};
    if (!besideRetry.isEmpty())
        actions.append(new BesideSentence(besideRetry));
    QWidget* row = ui::flowOf(actions, 12);
    ui::flowLayoutOf(row)->setVerticalSpacing(8);
    column->addWidget(row);
    // No state has been read yet, so the card starts hidden until showState finds an error.
    hide();
}

void CatalogSyncCard::showState(const VelmoraStore& store) {
    const std::optional<QString>& error = store.catalogSyncError();
    // Each setter below returns at once when its value is already shown.
    setVisible(error.has_value());
    // The old texts stay in the hidden card; they are rewritten before the next error is seen.
    if (!error)
        return;
    error_->setText(*error);
    const std::optional<QDateTime>& loadedAt = store.catalogLoadedAt();
    if (loadedAt)
        lastSync_->setText(QStringLiteral("Last successful sync ") + formatLastSeen(loadedAt) + u'.');
    // Without a load time the label may still hold an earlier sentence, so it is hidden rather
    // than cleared.
    lastSync_->setVisible(loadedAt.has_value());
    retry_->setEnabled(!store.catalogLoading());
}

#include "Dialog.h"

#include "ui/Form.h"
#include "ui/Responsive.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

namespace {

// Dims the window and centres the dialog card; a click outside the card dismisses when allowed.
class Backdrop : public QWidget {
public:
    Backdrop(QWidget* window, Dialog* dialog, bool dismissible)
        : QWidget(window)
        , dialog_(dialog)
        , dismissible_(dismissible) {
        setObjectName(QStringLiteral("dialogBackdrop"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#dialogBackdrop { background: rgba(22, 48, 43, 110); }"));
        dialog->setParent(this);
        dialog->installEventFilter(this);
        window->installEventFilter(this);
        setGeometry(window->rect());
        placeCard();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeCard();
        }
        // A card that changes its own size (one that follows the window) stays centred.
        if (watched == dialog_ && event->type() == QEvent::Resize)
            dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
        // A card whose content asks for another height (its texts wrapped again at a new width) takes it.
        if (watched == dialog_ && event->type() == QEvent::LayoutRequest)
            placeCard();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override { placeCard(); }
    void mousePressEvent(QMouseEvent* event) override {
        if (dismissible_ && dialog_ && !dialog_->geometry().contains(event->position().toPoint()))
            dialog_->finish();
    }
    // Keys the dialog's widgets leave alone end here; none reaches the page beneath.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && dismissible_ && dialog_)
            dialog_->finish();
        event->accept();
    }

private:
    void placeCard() {
        if (!dialog_)
            return;
        QSize size = dialog_->sizeHint().expandedTo(dialog_->minimumSize()).boundedTo(dialog_->maximumSize());
        // Wrapping texts (a long title) are measured at the card's own width, not at its hint's narrower
        // one, which would leave room below the content for lines that never come.
        if (dialog_->hasHeightForWidth())
            size.setHeight(std::max(dialog_->heightForWidth(size.width()), dialog_->minimumHeight()));
        size.setHeight(std::min(size.height(), height() - 32));
        dialog_->resize(size);
        dialog_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }

    QPointer<Dialog> dialog_;
    bool dismissible_;
};

// Grows with its content (laid out at the given width) up to what the window allows, then scrolls.
class ContentScroll : public QScrollArea {
public:
    explicit ContentScroll(int contentWidth)
        : contentWidth_(contentWidth) {}
    QSize sizeHint() const override {
        QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // Measured at the width it has once shown (the card may have been narrowed since it was made).
        const int width = isVisible() ? viewport()->width() : contentWidth_;
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        // The card's own width decides the width.
        return QSize(0, height + 2 * frameWidth());
    }

protected:
    // At another width the content may need another height: the card is asked to fit it again.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }

private:
    int contentWidth_;
};

} // namespace

QScrollArea* scrollingContent(QWidget* content, int contentWidth) {
    auto* scroll = new ContentScroll(contentWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

Dialog::Dialog(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dialogCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#dialogCard { background: white; border-radius: 24px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    title_ = textLabel(title, TextStyle::headlineSmall, 700, palette::ink, this);
    layout->addWidget(title_);
    body_ = new QVBoxLayout;
    body_->setSpacing(0);
    layout->addLayout(body_, 1);
    actions_ = new QHBoxLayout;
    actions_->addStretch(1);
    actions_->setSpacing(8);
    layout->addLayout(actions_);
    setCardWidth(420);
}

QString Dialog::title() const {
    return title_->text();
}

void Dialog::setContent(QWidget* content) {
    if (content_)
        content_->deleteLater();
    content_ = content;
    body_->addWidget(content);
}

QPushButton* Dialog::addAction(const QString& text, std::function<void()> onPress, bool primary) {
    QPushButton* button = primary ? filledButton(text) : textButton(text);
    button->setParent(this);
    if (primary)
        primary_ = button;
    connect(button, &QPushButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
    actions_->addWidget(button);
    return button;
}

void Dialog::setCardWidth(int width) {
    setFixedWidth(width);
}

void Dialog::followWindowWidth(int windowWidth, std::function<int(int windowWidth)> cardWidthFor) {
    setCardWidth(cardWidthFor(windowWidth));
    ui::followWindowWidth(this, [this, cardWidthFor = std::move(cardWidthFor)](int width) {
        setCardWidth(cardWidthFor(width));
        if (QWidget* backdrop = parentWidget())
            move((backdrop->width() - this->width()) / 2, y());
    });
}

void Dialog::setMaximumContentHeight(int height) {
    if (content_)
        content_->setMaximumHeight(height);
}

bool Dialog::focusNextPrevChild(bool next) {
    // Around the dialog's own controls only: the page under the backdrop is out of reach. With the focus
    // on the card itself, Tab starts at its first control.
    QWidget* current = focusWidget();
    if (!current || !isAncestorOf(current))
        current = this;
    for (QWidget* candidate = next ? current->nextInFocusChain() : current->previousInFocusChain();
         candidate && candidate != current;
         candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        // A part that hands its focus to another (a spin box's own text) is reached through that one.
        if (!isAncestorOf(candidate) || !candidate->isVisibleTo(this) || !candidate->isEnabled() ||
            candidate->focusProxy())
            continue;
        if (candidate->focusPolicy() & Qt::TabFocus) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void Dialog::finish(QVariant result) {
    if (finished_)
        return;
    finished_ = true;
    Q_EMIT finished(std::move(result));
}

QCoro::Task<QVariant> showDialog(QWidget* context, Dialog* dialog, bool dismissible) {
    QWidget* window = context->window();
    auto* backdrop = new Backdrop(window, dialog, dismissible);
    QPointer<QWidget> guard = backdrop;
    backdrop->show();
    backdrop->raise();
    new Form(dialog, dialog->primaryAction());
    if (QWidget* field = firstDialogField(dialog))
        field->setFocus(Qt::OtherFocusReason);
    else
        dialog->setFocus(Qt::OtherFocusReason);
    // A dialog torn down with its window closes without a value.
    QPointer<Dialog> watched = dialog;
    QObject::connect(backdrop, &QObject::destroyed, dialog, [watched] {
        if (watched)
            watched->finish();
    });
    const QVariant result = co_await qCoro(dialog, &Dialog::finished);
    if (guard)
        guard->deleteLater();
    co_return result;
}

QWidget* firstDialogField(QWidget* dialog) {
    QWidget* first = nullptr;
    // The focus chain holds the dialog's descendants in tab order; it is circular over the whole window.
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (!dialog->isAncestorOf(widget) || !widget->isEnabled() || !widget->isVisibleTo(dialog))
            continue;
        auto* line = qobject_cast<QLineEdit*>(widget);
        auto* lines = qobject_cast<QPlainTextEdit*>(widget);
        const bool text = (line && qobject_cast<TextField*>(line->parentWidget())) ||
                          (lines && qobject_cast<TextArea*>(lines->parentWidget()));
        const bool choice = qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
        if (!text && !choice)
            continue;
        if (text && (line ? line->text() : lines->toPlainText()).isEmpty())
            return widget;
        if (!first)
            first = widget;
    }
    return first;
}

Dialog* openDialog(QWidget* widget) {
    const auto dialogs = widget->window()->findChildren<Dialog*>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (!(*it)->isFinished())
            return *it;
    return nullptr;
}

void finishOpenDialogs(QWidget* widget) {
    // Closing one may close or delete another (a confirmation asked from a dialog).
    const QList<Dialog*> found = widget->window()->findChildren<Dialog*>();
    const QList<QPointer<Dialog>> open(found.begin(), found.end());
    for (const QPointer<Dialog>& dialog : open)
        if (dialog)
            dialog->finish();
}

} // namespace ui

#include "Messages.h"

#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace ui {

MessageHost::MessageHost(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("floatingMessage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#floatingMessage { background: %1; border-radius: 12px; }")
                      .arg(palette::ink.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    label_ = textLabel(QString(), TextStyle::bodyMedium, 500, palette::white, this);
    layout->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

MessageHost* MessageHost::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* host = window->findChild<MessageHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new MessageHost(window);
}

void MessageHost::show(const QString& text) {
    label_->setText(text);
    history_.append(text);
    place();
    QWidget::show();
    raise();
    timer_->start(durationMilliseconds);
}

QString MessageHost::current() const {
    return timer_->isActive() ? label_->text() : QString();
}

bool MessageHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        QTimer::singleShot(0, this, [this] { raise(); });
    return QWidget::eventFilter(watched, event);
}

void MessageHost::place() {
    const QWidget* window = parentWidget();
    const int width = std::min(560, window->width() - 32);
    label_->setFixedWidth(std::max(0, width - 36));
    adjustSize();
    const int height = sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
}

void showMessage(QWidget* context, const QString& text) {
    MessageHost::of(context)->show(text);
}

} // namespace ui

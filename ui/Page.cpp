#include "Page.h"

#include "ui/IconCodepoints.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

ScrollColumn::ScrollColumn(int maxWidth, QMargins padding, int spacing, QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first Tab goes to the page's first control; a click still gives the column the keys that scroll.
    setFocusPolicy(Qt::ClickFocus);
    auto* viewport = new QWidget;
    viewport->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(viewport);
    row->setContentsMargins(padding);
    content_ = new QWidget(viewport);
    content_->setMaximumWidth(maxWidth);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);
    row->addWidget(content_, 1);
    setWidget(viewport);
    // The page behind shows through: neither the scrolled column nor the viewport paints a background.
    viewport->setAutoFillBackground(false);
    this->viewport()->setAutoFillBackground(false);
}

void ScrollColumn::add(QWidget* block, Qt::Alignment alignment) {
    column_->addWidget(block, 0, alignment);
}

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 8, 16, 8);
    row_->setSpacing(8);
    back_ = iconButton(icons::arrow_back, QStringLiteral("Back"), palette::ink, this);
    connect(back_, &QToolButton::clicked, this, [this] { PageStack::popFrom(this); });
    row_->addWidget(back_);
    title_ = textLabel(title, TextStyle::titleLarge, 700, palette::ink, this);
    title_->setWordWrap(false);
    row_->addWidget(title_, 1);
}

QString AppBar::title() const {
    return title_->text();
}

void AppBar::setTitle(const QString& title) {
    title_->setText(title);
}

void AppBar::addAction(QWidget* action) {
    row_->addWidget(action);
}

void AppBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const PageStack* stack = PageStack::of(this);
    back_->setVisible(stack && stack->canPop() && stack->top() && stack->top()->isAncestorOf(this));
}

QWidget* columnOf(const QList<QWidget*>& items, int spacing) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    return holder;
}

void replaceColumnItems(QWidget* column, const QList<QWidget*>& items) {
    // Each widget added to a shown column is shown on its own, and each showing lays the whole window
    // out again: the column is hidden while it changes and comes back once, with all its items.
    const bool shown = column->isVisible();
    if (shown)
        column->hide();
    auto* layout = static_cast<QVBoxLayout*>(column->layout());
    // The column's widgets that the new list holds again stay: only their places change.
    const QSet<QWidget*> kept(items.cbegin(), items.cend());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (!kept.contains(item->widget()))
            delete item->widget();
        delete item;
    }
    for (QWidget* item : items)
        layout->addWidget(item);
    if (shown)
        column->show();
}

namespace {

void collectTabStops(QWidget* widget, QList<QWidget*>& stops);

void collectTabStops(QLayout* layout, QList<QWidget*>& stops) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collectTabStops(widget, stops);
        else if (QLayout* inner = item->layout())
            collectTabStops(inner, stops);
    }
}

void collectTabStops(QWidget* widget, QList<QWidget*>& stops) {
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops.append(widget);
    if (QLayout* layout = widget->layout()) {
        collectTabStops(layout, stops);
        return;
    }
    // Without a layout (a scroll area's viewport, say): the children in their own order.
    for (QObject* child : widget->children())
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
            collectTabStops(inner, stops);
}

} // namespace

void orderTabsAlongLayouts(QWidget* root) {
    QList<QWidget*> stops;
    collectTabStops(root, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QWidget* pageWithAppBar(AppBar* bar, QWidget* body) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("barPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#barPage { background: %1; }").arg(palette::pageBackground.name()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->setParent(page);
    layout->addWidget(bar);
    body->setParent(page);
    layout->addWidget(body, 1);
    return page;
}

} // namespace ui

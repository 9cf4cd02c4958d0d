#include "PageStack.h"

#include "ui/Effects.h"
#include "ui/Form.h"

#include <QCoroFuture>
#include <QPromise>
#include <QResizeEvent>

namespace ui {

PageStack::PageStack(QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(false);
}

PageStack::~PageStack() {
    // Awaiters of pages still on the stack get their empty result.
    for (const auto& entry : pages_)
        if (entry.page)
            removed(entry.page, QVariant());
}

QList<QWidget*> PageStack::pages() const {
    QList<QWidget*> list;
    for (const auto& entry : pages_)
        list.append(entry.page);
    return list;
}

void PageStack::adopt(QWidget* page, std::function<void()> whenShown) {
    QWidget* below = pages_.isEmpty() ? nullptr : pages_.last().page.data();
    // On the stack before it is shown, so the page sees where it stands (its back control) when shown.
    pages_.append(Entry{page});
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    // The focus moves in before the page beneath is hidden, so it does not fall to the next control.
    if (!page->focusWidget())
        focusFirstEmptyField(page);
    QPointer<QWidget> covered = below;
    QPointer<PageStack> self = this;
    QPointer<QWidget> shown = page;
    fade(page, 0.0, 1.0, transitionMilliseconds, QEasingCurve::OutCubic,
         [self, covered, shown, whenShown = std::move(whenShown)] {
             // A covered page is hidden once the new page is fully shown; it keeps its state.
             if (self && covered && shown && self->top() == shown)
                 covered->hide();
             if (whenShown)
                 whenShown();
         });
}

void PageStack::retire(QWidget* page, QVariant result) {
    if (!page)
        return;
    removed(page, std::move(result));
    QPointer<QWidget> leaving = page;
    fade(page, 1.0, 0.0, transitionMilliseconds, QEasingCurve::InCubic, [leaving] {
        if (leaving)
            leaving->deleteLater();
    });
}

void PageStack::push(QWidget* page) {
    adopt(page, {});
    Q_EMIT pagesChanged();
}

QCoro::Task<QVariant> PageStack::pushForResult(QWidget* page) {
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    results_.insert(page, promise);
    push(page);
    // The future resumes this from the event loop, never inside the removal that resolved it.
    co_return co_await future;
}

void PageStack::removed(QWidget* page, QVariant result) {
    Q_EMIT pageRemoved(page, result);
    if (auto promise = results_.take(page)) {
        promise->addResult(std::move(result));
        promise->finish();
    }
}

void PageStack::pop(QVariant result) {
    if (pages_.size() < 2)
        return;
    QWidget* leaving = pages_.takeLast().page;
    if (QWidget* below = top()) {
        below->show();
        if (leaving)
            leaving->raise();
        // The page comes back with the focus where it left it.
        if (QWidget* focused = below->focusWidget())
            focused->setFocus(Qt::OtherFocusReason);
        else
            focusFirstEmptyField(below);
    }
    retire(leaving, std::move(result));
    Q_EMIT pagesChanged();
}

void PageStack::replaceAll(QWidget* page) {
    QList<QPointer<QWidget>> earlier;
    for (const auto& entry : std::exchange(pages_, {}))
        if (entry.page)
            earlier.append(entry.page);
    for (const auto& leaving : earlier)
        removed(leaving, QVariant());
    // The earlier pages stay where they are, under the incoming page, until its transition ends.
    adopt(page, [earlier] {
        for (const auto& leaving : earlier)
            if (leaving)
                leaving->deleteLater();
    });
    Q_EMIT pagesChanged();
}

PageStack* PageStack::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    return nullptr;
}

bool PageStack::isShown(const QWidget* view) {
    const PageStack* stack = of(view);
    if (!stack)
        return view != nullptr;
    for (const auto& entry : stack->pages_)
        if (entry.page && (entry.page == view || entry.page->isAncestorOf(view)))
            return true;
    return false;
}

void PageStack::popFrom(const QWidget* widget, QVariant result) {
    PageStack* stack = of(widget);
    if (!stack || !stack->canPop())
        return;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == stack->top()) {
            stack->pop(std::move(result));
            return;
        }
    }
}

void PageStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QObject* child : children())
        if (auto* page = qobject_cast<QWidget*>(child))
            page->setGeometry(rect());
}

} // namespace ui

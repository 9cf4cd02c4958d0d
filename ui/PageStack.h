#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace ui {

// The window's stack of full-window pages. The top page fills the stack; pages beneath keep their state
// (inputs, scroll) while covered. Pages are owned by the stack and deleted when removed, after their
// transition has ended, so a page that is being removed still exists during its fade.
class PageStack : public QWidget {
    Q_OBJECT
public:
    static constexpr int transitionMilliseconds = 300;

    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // Shows page on top with the standard transition.
    void push(QWidget* page);
    // Pushes page and completes with the value it is popped with; an empty value when it leaves the
    // stack in any other way.
    QCoro::Task<QVariant> pushForResult(QWidget* page);
    // Removes the top page with the value for its awaiter; does nothing when it is the only page.
    void pop(QVariant result = {});
    // Pushes page and removes every page beneath it in the same step.
    void replaceAll(QWidget* page);
    // What a fresh start of this stack begins with; whoever makes the stack says (the root view: a new
    // session router).
    void setRootPageFactory(std::function<QWidget*()> make) { makeRootPage_ = std::move(make); }
    // Replaces every page with a new root page; nothing happens without a factory.
    void replaceWithRootPage();

    bool canPop() const { return pages_.size() > 1; }
    int depth() const { return int(pages_.size()); }
    QWidget* top() const { return pages_.isEmpty() ? nullptr : pages_.last().page; }
    QList<QWidget*> pages() const;

    // The nearest stack above widget, or none.
    static PageStack* of(const QWidget* widget);
    // Whether view is still shown: it lies in a page of its stack that is not on its way out (a page being
    // closed or replaced still exists during its transition). A view outside any stack counts as shown.
    static bool isShown(const QWidget* view);
    // Closes the page holding widget when it is the top page and a page lies beneath it.
    static void popFrom(const QWidget* widget, QVariant result = {});

    // The page storage of the page that holds view: values kept with that page while it is on its stack,
    // so a view rebuilt inside the same page finds them again. An invalid value when nothing is stored
    // under the key or view lies in no page.
    static QVariant storedValue(const QWidget* view, const QString& key);
    // Stores nothing and answers false when view lies in no page of a stack.
    static bool storeValue(const QWidget* view, const QString& key, const QVariant& value);

Q_SIGNALS:
    void pagesChanged();
    // A page left the stack with its result (empty unless popped with one).
    void pageRemoved(QWidget* page, QVariant result);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        QHash<QString, QVariant> storage;
    };
    // The entry of the page that holds view, or none.
    Entry* entryHolding(const QWidget* view);
    void adopt(QWidget* page, std::function<void()> whenShown);
    void retire(QWidget* page, QVariant result);

    void removed(QWidget* page, QVariant result);

    QList<Entry> pages_;
    QHash<QWidget*, std::shared_ptr<QPromise<QVariant>>> results_;
    std::function<QWidget*()> makeRootPage_;
};

} // namespace ui

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace ui {

// Shows one child under a key. A new key cross-fades: the new child fades in (ease-out cubic) over the
// old one, which fades out (ease-in cubic) and is deleted when the fade ends; the same key keeps the shown
// child, which refreshes itself.
class AnimatedSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedSwitcher(int milliseconds, QWidget* parent = nullptr);

    // Builds and shows a child only when key differs from the shown one.
    void show(const QString& key, const std::function<QWidget*()>& build);
    QString key() const { return key_; }
    QWidget* current() const { return current_; }
    // Children still fading out.
    QList<QWidget*> leaving() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int milliseconds_;
    QString key_;
    QPointer<QWidget> current_;
    QList<QPointer<QWidget>> leaving_;
};

} // namespace ui

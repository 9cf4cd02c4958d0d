#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;

namespace ui {

// The floating messages of one window: a rounded strip that lasts four seconds, near the bottom edge
// unless a control that can be reached lies there: then as low as it covers none, or, where controls
// are everywhere, just above the focused one. A new message replaces the one shown.
class MessageHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMilliseconds = 4000;

    // The host of widget's window, made on first use.
    static MessageHost* of(QWidget* widget);

    void show(const QString& text);
    // The message on screen now, or an empty text.
    QString current() const;
    // Every message this host has shown, oldest first (what tests and logs read).
    const QStringList& history() const { return history_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageHost(QWidget* window);
    void place();

    QLabel* label_ = nullptr;
    QTimer* timer_ = nullptr;
    QStringList history_;
};

// Shows text as a floating message in the window of context (plain text).
void showMessage(QWidget* context, const QString& text);

} // namespace ui

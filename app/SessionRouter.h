#pragma once

#include <QString>
#include <QWidget>

namespace ui {
class AnimatedSwitcher;
}
class VelmoraStore;

// Fills the window with the screen of the session: the launch animation for its first 1.9 s, then the
// start-up page while the sign-in state is unresolved, the role gateway when nobody is signed in, or the
// workspace of the role. It follows every notification of the store, cross-fading to a freshly built
// destination whenever the ready flag, the role or the e-mail changes. A signed-in session's window leaves
// with it: its open dialogs close and the pages pushed above the router go.
class SessionRouter : public QWidget {
    Q_OBJECT
public:
    static constexpr int launchMilliseconds = 1900;
    static constexpr int crossFadeMilliseconds = 420;
    static inline const QString launchKey = QStringLiteral("launch-experience");

    explicit SessionRouter(QWidget* parent = nullptr);

    bool launchFinished() const { return launchFinished_; }
    // The key of the view shown now: the launch key, or the destination key of the moment.
    QString shownKey() const;
    QWidget* shownView() const;

    // "destination-<ready>-<role>-<e-mail or guest>" of the store's state.
    static QString destinationKey(const VelmoraStore& store);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QWidget* buildDestination() const;
    void endSession();

    VelmoraStore* store_ = nullptr;
    ui::AnimatedSwitcher* switcher_ = nullptr;
    bool launchFinished_ = false;
    // The destination shown is a signed-in workspace.
    bool showsSession_ = false;
};

#pragma once

#include "store/StudentSetupTask.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
namespace ui {
class ElidedLabel;
}

// One start-here task as a tile: an accent bar, the task's icon with its status ("Done", "Next" or
// "Pending"), the title and the description (two lines each) and a footer. With an action the whole tile
// is a button (click, Enter or Space) and its footer names the action; done tasks keep theirs.
class StartHereTaskCard : public QFrame {
    Q_OBJECT
public:
    StartHereTaskCard(const StudentSetupTask& task, bool highlighted, std::function<void()> action = {},
                      std::optional<QString> actionLabel = std::nullopt, QWidget* parent = nullptr);

    // The accent of a task: a teal when done, else by the first word of its lower-cased title among
    // "profile", "univers", "course", "document", "consult", and "staff" or "send"; else the deep teal.
    static QColor accentFor(const StudentSetupTask& task);

    const QString& status() const { return status_; }
    QString footer() const;
    bool hasAction() const { return bool(action_); }
    QColor borderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> action_;
    QString status_;
    QColor accent_;
    QColor border_;
    QLabel* footer_ = nullptr;
};

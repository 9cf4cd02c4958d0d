#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// A plain list row: the title, the subtitle below it, the trailing text at the right end, no inner
// margin; clicking the row runs the tap action.
class ListingTile : public QWidget {
    Q_OBJECT
public:
    ListingTile(const QString& title, const QString& subtitle, const QString& trailing,
                std::function<void()> onTap, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* trailingLabel() const { return trailing_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* trailing_ = nullptr;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

#pragma once

#include "ui/Theme.h"

#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QPushButton;
class QVBoxLayout;
namespace ui {
class ScrollColumn;
}

// The frame of the sign-in and registration pages: a scrolling, centred column with the way back to the
// page beneath and a white card that holds the page title and the page's own content.
class AuthShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 760;

    AuthShell(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QString title() const;
    QPushButton* backButton() const { return back_; }
    // The white card (inside its entrance effect).
    QWidget* card() const { return card_; }

    // A small rounded caption on a tinted background.
    static QLabel* pill(const QString& text, const QColor& background = ui::palette::calm,
                        const QColor& foreground = ui::palette::seed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ui::ScrollColumn* column_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* back_ = nullptr;
    QWidget* card_ = nullptr;
};

#pragma once

#include "ui/Icon.h"

#include <QAbstractButton>

// A destination of a workspace's bottom navigation: the icon over the label, with a pill behind the icon
// while selected. The icon font has one form of each glyph, so selection shows as the pill and the
// seed colour. Enter and Return choose it as a click does.
class NavigationTab : public QAbstractButton {
    Q_OBJECT
public:
    NavigationTab(const QString& label, ui::Icon icon, QWidget* parent = nullptr);
    ui::Icon icon() const { return icon_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Icon icon_;
};

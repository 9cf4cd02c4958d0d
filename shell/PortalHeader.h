#pragma once

#include "ui/Theme.h"

class QLabel;

// A full-width banner: an accent bar, the title in extra bold and the subtitle below it.
class PortalHeader : public ui::GradientFrame {
    Q_OBJECT
public:
    PortalHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

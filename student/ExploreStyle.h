#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QVBoxLayout;
class QWidget;
namespace ui {
class ElidedLabel;
}

// The small pieces the explore cards and the university page share: status pills and titled boxes.
namespace explore {

// "Saved" on a card, "Sent to staff" and "Locked with staff", "Visible to staff".
inline const QColor savedTone{0xE6, 0xF1, 0xEF};
inline const QColor lockedTone{0xF4, 0xE8, 0xD2};
inline const QColor visibleTone{0xEA, 0xF3, 0xF1};

// A rounded white card fading to the neutral tone, with the card border.
QWidget* card(QWidget* parent = nullptr,
              const QList<QColor>& colors = {ui::palette::white, ui::palette::neutralCard});
// A rounded pill of plain text on a tone.
QLabel* pill(const QString& text, const QColor& tone, const QColor& ink, QWidget* parent = nullptr);
void setPillTone(QLabel* pill, const QColor& tone, const QColor& ink);

// A soft box with a small title over one-line texts, which change in place.
class Box : public QFrame {
    Q_OBJECT
public:
    Box(const QString& title, const QStringList& lines, QWidget* parent = nullptr);
    void setContent(const QString& title, const QStringList& lines);

private:
    QVBoxLayout* column_ = nullptr;
    QLabel* title_ = nullptr;
    QList<ui::ElidedLabel*> lines_;
};

} // namespace explore

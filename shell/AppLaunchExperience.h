#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The opening of every session router: the branded emblem breathing on the page gradient. Everything is
// painted from one controller value v that runs from 0 to 1 every 2.4 s for as long as the view is shown.
class AppLaunchExperience : public QWidget {
    Q_OBJECT
public:
    static constexpr int periodMilliseconds = 2400;

    explicit AppLaunchExperience(QWidget* parent = nullptr);

    // The controller value painted now (0 while animations are switched off).
    double value() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* controller_ = nullptr;
};

// The page background shared by the launch animation and the start-up page: a diagonal gradient from the
// top-left to the bottom-right corner.
void paintLaunchBackground(QPainter& painter, const QRectF& rect);

// The branding image (a square picture of 512 px), and the same picture at 256 px, which decodes in a
// quarter of the time: the marks of up to 256 device pixels and the icon of the application's windows
// use it.
inline const QString brandingImageResource = QStringLiteral(":/assets/branding/velmora_logo_mark.png");
inline const QString brandingImageSmallResource =
    QStringLiteral(":/assets/branding/velmora_logo_mark_256.png");
inline constexpr int brandingImageSmallPixels = 256;

// The branding image in box, clipped to rounded corners, over a soft teal shadow moved down by
// shadowOffset and blurred by shadowBlur.
void paintBrandingMark(QPainter& painter, const QRectF& box, double radius, double shadowOpacity,
                       double shadowOffset, double shadowBlur);

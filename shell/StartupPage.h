#pragma once

#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: a teal arc that turns and breathes while shown.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(double strokeWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 30}; }
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double strokeWidth_;
    QVariantAnimation* turn_ = nullptr;
};

// The page shown after the launch animation while the sign-in state is still being resolved.
class StartupPage : public QWidget {
    Q_OBJECT
public:
    explicit StartupPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* mark_ = nullptr;
};

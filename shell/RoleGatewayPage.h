#pragma once

#include "ui/Icon.h"

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class RevealOnEntry;
class StatusBanner;
namespace ui {
class Button;
class ScrollColumn;
} // namespace ui

// An informational item of the gateway's hero card: icon and label on the card itself, with no frame, so
// it reads as text and not as a control. Expanded it fills its share of a row with centred content;
// otherwise it keeps its natural width.
class FeatureTab : public QWidget {
    Q_OBJECT
public:
    FeatureTab(ui::Icon icon, const QString& label, bool expanded, QWidget* parent = nullptr);
    bool expanded() const { return expanded_; }
    QString label() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool expanded_;
    QLabel* label_ = nullptr;
};

// A workspace door of the gateway. The whole card is one tap target: a click anywhere on it, or on its
// button, runs its action.
class WorkspaceColumn : public QFrame {
    Q_OBJECT
public:
    WorkspaceColumn(const QString& tag, ui::Icon icon, const QString& title, const QString& description,
                    const QStringList& bullets, std::function<void()> onTap, QWidget* parent = nullptr);
    QString title() const { return title_; }
    ui::Button* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString title_;
    std::function<void()> onTap_;
    ui::Button* button_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
    QPointF rippleCentre_;
    QVariantAnimation* ripple_ = nullptr;
};

// The ornament between the two workspace cards: a gold-ringed circle with a teal dot over a gradient line.
class WorkspaceDivider : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceDivider(bool vertical, QWidget* parent = nullptr);
    bool vertical() const { return vertical_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool vertical_;
};

// The first screen of a window where nobody is signed in: an introduction, the two workspace doors (each
// opens the sign-in page of its role above this page), the cookie notice and the legal links. Wide when
// the window is more than 800 wide, decided again at every resize.
class RoleGatewayPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideAbove = 800;

    explicit RoleGatewayPage(QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    WorkspaceColumn* studentCard() const { return student_; }
    WorkspaceColumn* staffCard() const { return staff_; }
    // The dividers of the two layouts; the one of the other layout is hidden.
    WorkspaceDivider* divider() const;
    // The tabs of the layout shown now.
    QList<FeatureTab*> featureTabs() const;
    // The notice that the data folder could not be opened; none when it opened or offline was chosen.
    StatusBanner* backendFailureBanner() const { return backendFailureBanner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLayout();
    void setWide(bool wide);

    bool wide_ = true;
    bool laidOut_ = false;
    ui::ScrollColumn* scroll_ = nullptr;
    StatusBanner* backendFailureBanner_ = nullptr;
    QWidget* hero_ = nullptr;
    QLayout* heroLayout_ = nullptr;
    QLabel* headline_ = nullptr;
    QWidget* tabRow_ = nullptr;
    QScrollArea* tabStrip_ = nullptr;
    QList<FeatureTab*> rowTabs_;
    QList<FeatureTab*> stripTabs_;
    QWidget* choice_ = nullptr;
    QWidget* cards_ = nullptr;
    WorkspaceColumn* student_ = nullptr;
    WorkspaceColumn* staff_ = nullptr;
    RevealOnEntry* studentReveal_ = nullptr;
    RevealOnEntry* staffReveal_ = nullptr;
    WorkspaceDivider* verticalDivider_ = nullptr;
    WorkspaceDivider* horizontalDivider_ = nullptr;
};

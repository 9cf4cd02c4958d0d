#pragma once

#include "student/PostArrivalGuide.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class StatusBanner;
namespace ui {
class Choice;
class SegmentedControl;
} // namespace ui

// The student's guide to settling in: what Velmora helps with, the travel cards of the chosen region or
// the national railcards, and six support topics, each with "Ask Staff for Help", which opens a "UK life"
// support case. The content is built in; the only store operation is the support case.
class PostArrivalSupportPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { travelCards = 0, railcards = 1 };

    explicit PostArrivalSupportPage(QString email, QWidget* parent = nullptr);

    const QString& selectedRegion() const { return selectedRegion_; }
    Mode mode() const { return mode_; }
    QComboBox* regionChoice() const;
    // The two segments: travel cards, railcards.
    QAbstractButton* modeButton(Mode mode) const;
    StatusBanner* banner() const { return banner_; }
    // The operator, contactless and "Recommended" chips; hidden in railcard mode.
    QWidget* regionChips() const { return chips_; }
    // The option cards shown now, in order.
    QList<QWidget*> optionCards() const;

    // The support case for one topic, then its confirmation.
    QCoro::Task<void> requestHelp(PostArrivalSupportItem item);

private:
    void showOptions();

    QString email_;
    QString selectedRegion_ = QStringLiteral("London");
    Mode mode_ = Mode::travelCards;
    ui::Choice* regions_ = nullptr;
    ui::SegmentedControl* modes_ = nullptr;
    StatusBanner* banner_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* options_ = nullptr;
};

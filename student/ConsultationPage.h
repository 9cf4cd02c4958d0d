#pragma once

#include "records/ConsultationRecord.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class HeroSummary;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StatusBanner;
class VelmoraStore;
namespace ui {
class FlowLayout;
class Form;
class TextArea;
class TextField;
} // namespace ui

// The consultation booking page: the student names a topic, picks one of the slots staff published,
// leaves notes and books; below, the student's consultations with the way to move a scheduled one to
// another slot or cancel it. It is the content of a scrolling list: its host frames and scrolls it.
//
// The page refreshes in place when the store notifies, keeping what was typed and chosen; the chosen
// slot always names an offered slot while any is offered. A booking is made for the page's e-mail (the
// e-mail field is only validated).
class ConsultationPage : public QWidget {
    Q_OBJECT
public:
    // The topics offered, in order.
    static const QStringList& topics();

    // The topic defaults to "University & course guidance"; one outside the list stays chosen (and is
    // booked) although no tile shows it.
    explicit ConsultationPage(QString email, std::optional<QString> initialTopic = std::nullopt,
                              std::optional<QString> initialNotes = std::nullopt, QWidget* parent = nullptr);

    const QString& email() const { return email_; }
    const QString& consultationType() const { return consultationType_; }
    // The display label of the chosen slot.
    const QString& timeSlot() const { return timeSlot_; }

    HeroSummary* header() const { return header_; }
    ui::TextField* nameField() const { return nameField_; }
    ui::TextField* emailField() const { return emailField_; }
    ui::TextArea* notesField() const { return notesField_; }
    QPushButton* bookButton() const { return bookButton_; }
    // The choice tiles: accessibleName() is the label, accessibleDescription() the subtitle, isChecked()
    // whether it is selected.
    const QList<QAbstractButton*>& topicTiles() const { return topicTiles_; }
    const QList<QAbstractButton*>& slotTiles() const { return slotTiles_; }
    // Shown instead of the slot tiles while no slot is published.
    StatusBanner* noSlotsBanner() const { return noSlotsBanner_; }
    // The availability's booking note, shown while it is not empty.
    StatusBanner* guidanceBanner() const { return guidanceBanner_; }
    // The history rows, in the store's order.
    const QList<QWidget*>& historyRows() const { return historyRows_; }
    // Whether the introduction stands beside the form (inner width of at least 980).
    bool introBesideForm() const { return introBeside_; }
    // The columns of the tile grids.
    int tileColumns() const { return tileColumns_; }

private:
    void refresh();
    // Lays the booking panel out for its inner width.
    void applyPanelWidth(int width);
    void refreshHeader();
    void refreshSlots();
    void refreshSelection();
    void refreshGuidance();
    void refreshHistory();
    QWidget* buildIntroduction();
    QWidget* buildForm();
    QWidget* buildHistoryRow(const records::ConsultationRecord& consultation);
    // Every tile of one grid gets the current tile width.
    void sizeTiles(ui::FlowLayout* grid);

    QCoro::Task<void> bookConsultation();

    QString email_;
    VelmoraStore* store_ = nullptr;
    QString consultationType_;
    QString timeSlot_;
    bool booking_ = false;

    QVBoxLayout* column_ = nullptr;
    HeroSummary* header_ = nullptr;

    QBoxLayout* panelRow_ = nullptr;
    QWidget* introduction_ = nullptr;
    bool introBeside_ = false;
    int tileColumns_ = 1;
    int tileWidth_ = 0;
    ui::FlowLayout* fieldRow_ = nullptr;
    ui::TextField* nameField_ = nullptr;
    ui::TextField* emailField_ = nullptr;
    ui::Form* form_ = nullptr;
    ui::FlowLayout* topicGrid_ = nullptr;
    QList<QAbstractButton*> topicTiles_;
    QWidget* slotGridHolder_ = nullptr;
    ui::FlowLayout* slotGrid_ = nullptr;
    QList<QAbstractButton*> slotTiles_;
    // What the slot tiles were built from (label, subtitle and display label of each).
    QStringList slotKey_;
    StatusBanner* noSlotsBanner_ = nullptr;
    QVBoxLayout* guidanceSlot_ = nullptr;
    StatusBanner* guidanceBanner_ = nullptr;
    ui::TextArea* notesField_ = nullptr;
    QPushButton* bookButton_ = nullptr;

    QVBoxLayout* historyColumn_ = nullptr;
    QLabel* emptyHistory_ = nullptr;
    QList<QWidget*> historyRows_;
    QList<records::ConsultationRecord> historyShown_;
    bool historyBuilt_ = false;
};

// The page in the standalone student frame titled "Consultation booking".
QWidget* buildConsultationBookingRoute(const QString& email,
                                       std::optional<QString> initialTopic = std::nullopt,
                                       std::optional<QString> initialNotes = std::nullopt);

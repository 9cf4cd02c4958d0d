#pragma once

#include "records/ConsultationAvailabilityConfig.h"

#include <QList>
#include <QWidget>

class HeroSummary;
class InfoChip;
class QLabel;
class QPushButton;
class UpcomingConsultationView;
class VelmoraStore;

// The Consults page of the staff workspace: the bookings counted in the header and listed in full, and
// the viewer's own booking calendar (its open and closed slots) with the button that edits it. Refreshes
// in place: the header's figures, the list's rows and the chips change only where they differ.
class StaffConsultationsTab : public QWidget {
    Q_OBJECT
public:
    // The topics the header counts, compared exactly with a booking's topic.
    static inline const QString courseTopic = QStringLiteral("University & course guidance");
    static inline const QString visaTopic = QStringLiteral("Visa guidance");

    explicit StaffConsultationsTab(QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    UpcomingConsultationView* consultationList() const { return list_; }
    QLabel* bookingNote() const { return note_; }
    // One chip per slot of the viewer's calendar, in calendar order.
    QList<InfoChip*> slotChips() const;
    InfoChip* openCountChip() const { return openCount_; }
    InfoChip* closedCountChip() const { return closedCount_; }
    // Shown to the main administrator only.
    InfoChip* calendarCountChip() const { return calendarCount_; }
    QPushButton* manageButton() const { return manage_; }

private:
    void refresh();
    void showSlots(const QList<records::ConsultationSlotDefinition>& slots);

    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    UpcomingConsultationView* list_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* slotsHolder_ = nullptr;
    QWidget* slotFlow_ = nullptr;
    InfoChip* openCount_ = nullptr;
    InfoChip* closedCount_ = nullptr;
    InfoChip* calendarCount_ = nullptr;
    QPushButton* manage_ = nullptr;
    QList<records::ConsultationSlotDefinition> shownSlots_;
    bool slotsShown_ = false;
};

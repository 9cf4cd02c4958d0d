#pragma once

#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "records/ConsultationAvailabilityConfig.h"
#include "records/MapReader.h"

// A window over a real data folder with three provisioned staff members and the main administrator. Amy
// and Bo are advisors (as the staff loader would list them); Lee and the administrator are not. Calendars
// are saved through the store's own operation, each by its owner or by the main administrator.
class StaffCalendarFixture : public WindowFixture {
protected:
    static inline const QString lee = QStringLiteral("lee@velmora.example");
    static inline const QString amy = QStringLiteral("amy@velmora.example");
    static inline const QString bo = QStringLiteral("bo@velmora.example");
    static inline const cloud::Path availabilityDocument{QStringLiteral("publicConfig"),
                                                         QStringLiteral("consultationAvailability")};

    cloud::FixedClock clock{1'765'000'000'000'000};
    cloud::ScopedClock useClock{clock};

    void SetUp() override {
        WindowFixture::SetUp();
        provision(lee, true, QStringLiteral("Lee Park"));
        provision(amy, true, QStringLiteral("Amy Shaw"));
        provision(bo, true, QStringLiteral("Bo Chen"));
        provision(admin(), true, QStringLiteral("Grace Admin"));
        setAdvisors({amy, bo});
    }

    void setAdvisors(const QStringList& emails) {
        QList<records::StaffAdvisor> advisors;
        for (const QString& email : emails)
            advisors.append(
                records::StaffAdvisor{email,
                                      email == amy ? QStringLiteral("Amy Shaw") : QStringLiteral("Bo Chen"),
                                      QStringLiteral("Visas"),
                                      true,
                                      true,
                                      {},
                                      {}});
        StoreTestAccess::setStaffAdvisors(*store, advisors);
    }

    // Another window on the same data folder, signed in as the member, saves their calendar there; this
    // window then loads the availability as its loader does.
    void saveInAnotherWindow(const QString& email, const QString& name,
                             const QList<records::ConsultationSlotDefinition>& slots, const QString& note) {
        {
            std::unique_ptr<cloud::EmbeddedBackend> otherBackend = folder.openChecked();
            VelmoraStore other(true, otherBackend.get());
            await(otherBackend->auth().signInWithEmailAndPassword(email, password));
            StoreTestAccess::setSession(other, email, records::UserRole::staff);
            await(other.updateConsultationAvailabilityForStaffAndSync({email, name, slots, note}));
        }
        cloud::Settings::install(backend->settings());
    }

    QString admin() const { return backend->settings().mainAdminEmail(); }

    static records::ConsultationSlotDefinition slot(const QString& id, const QString& label,
                                                    bool open = true) {
        return {id, label, open};
    }

    // Signs the member in and saves their calendar as they would; they stay signed in.
    void saveOwnCalendar(const QString& email, const QString& name,
                         const QList<records::ConsultationSlotDefinition>& slots,
                         const QString& note = QStringLiteral("Bring your offer letter.")) {
        signIn(email);
        await(store->updateConsultationAvailabilityForStaffAndSync({email, name, slots, note}));
    }

    // The calendars of the stored availability document, as stored (an empty slot list stays empty), as
    // "address | name | id=label+ id=label- ...".
    QStringList storedCalendars() {
        QList<records::StaffConsultationAvailability> calendars;
        for (const cloud::Map& entry :
             records::readMapEntries(stored(availabilityDocument).data, "staffCalendars")) {
            records::StaffConsultationAvailability calendar{
                records::readText(entry, "staffEmail"), records::readText(entry, "staffName"), {}};
            for (const cloud::Map& slot : records::readMapEntries(entry, "slots"))
                calendar.slots.append(records::ConsultationSlotDefinition::fromMap(slot));
            calendars.append(calendar);
        }
        return summary(calendars);
    }
    QString storedNote() {
        return records::ConsultationAvailabilityConfig::fromMap(stored(availabilityDocument).data)
            .guidanceNote;
    }

    static QStringList summary(const QList<records::StaffConsultationAvailability>& calendars) {
        QStringList lines;
        for (const records::StaffConsultationAvailability& calendar : calendars) {
            QStringList slots;
            for (const records::ConsultationSlotDefinition& s : calendar.slots)
                slots.append(s.id + u'=' + s.label + (s.isAvailable ? u'+' : u'-'));
            lines.append(calendar.staffEmail + QStringLiteral(" | ") + calendar.staffName +
                         QStringLiteral(" | ") + slots.join(u' '));
        }
        return lines;
    }
};

/*
 * Holds web addresses as named string constants and has no logic of its own. The tables in
 * PostArrivalGuide.cpp pair these constants with the link labels a student reads, so changing an
 * address here leaves the wording there alone.
 */
#pragma once

#include <QString>

// The addresses behind the built-in guide links of the life-in-the-UK page and the support hub: official
// public pages of transport operators, the rail and railcard services, the government, the health
// service and the student discount services. One table, so that a moved page is mended in one place.
namespace guide_links {

// Being inline, each constant is one object shared by every source file that includes this header,
// not a copy per file. Each address is complete with its https scheme, because a QUrl made from
// text without a scheme is a relative one.
inline const QString oysterPayAsYouGo =
    QStringLiteral("https://tfl.gov.uk/fares/how-to-pay-and-where-to-buy-tickets-and-oyster/pay-as-you-go");
inline const QString oyster16Plus =
    QStringLiteral("https://tfl.gov.uk/fares/free-and-discounted-travel/16-plus-zip-oyster-photocard");
inline const QString oyster18PlusStudent =
    QStringLiteral("https://tfl.gov.uk/fares/free-and-discounted-travel/18-plus-student-oyster-photocard");
// Used by the travel advice item, not by the London region entry.
inline const QString tflJourneyPlanner = QStringLiteral("https://tfl.gov.uk/plan-a-journey/");
inline const QString beeNetworkSmartCards = QStringLiteral("https://tfgm.com/tickets-and-passes/smart-cards");
inline const QString beeNetworkTickets = QStringLiteral("https://tfgm.com/tickets-and-passes");
inline const QString swiftAbout = QStringLiteral("https://www.swiftcard.org.uk/about-swift/");
inline const QString swiftTickets = QStringLiteral("https://www.swiftcard.org.uk/tickets/");
inline const QString stagecoachStudents =
    QStringLiteral("https://www.stagecoachbus.com/promos-and-offers/students");
inline const QString stagecoachTickets = QStringLiteral("https://www.stagecoachbus.com/tickets");
inline const QString mcardHome = QStringLiteral("https://www.mcard.co.uk/");
inline const QString mcardTickets = QStringLiteral("https://www.mcard.co.uk/cards-and-tickets/");
inline const QString merseytravelTickets =
    QStringLiteral("https://www.merseytravel.gov.uk/tickets-and-pricing/");
inline const QString merseytravelHome = QStringLiteral("https://www.merseytravel.gov.uk/");
inline const QString sptTickets = QStringLiteral("https://www.spt.co.uk/tickets/");
inline const QString scotrailTickets = QStringLiteral("https://www.scotrail.co.uk/tickets");
// Used twice in the guide tables, by the "Other UK cities" region and by the travel advice item,
// so a change here moves both links.
inline const QString nationalRail = QStringLiteral("https://www.nationalrail.co.uk/");
// The three railcard addresses go to railcardOptions, where the card's name doubles as the link
// label.
inline const QString railcard16To25 = QStringLiteral("https://www.16-25railcard.co.uk/");
inline const QString railcard26To30 = QStringLiteral("https://www.26-30railcard.co.uk/");
inline const QString railcardDisabled = QStringLiteral("https://www.disabledpersons-railcard.co.uk/");
inline const QString nhsGpRegistration =
    QStringLiteral("https://www.nhs.uk/nhs-services/gps/how-to-register-with-a-gp-surgery/");
inline const QString niNumberApplication =
    QStringLiteral("https://www.gov.uk/apply-national-insurance-number");
inline const QString unidays = QStringLiteral("https://www.myunidays.com/");
inline const QString studentBeans = QStringLiteral("https://www.studentbeans.com/");
inline const QString totum = QStringLiteral("https://www.totum.com/");
inline const QString studentVisa = QStringLiteral("https://www.gov.uk/student-visa");

} // namespace guide_links

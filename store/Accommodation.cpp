/*
 * Carries a student's accommodation choices from shortlist to staff request, and pages through
 * partner listings. A choice is first marked, then submitted; once submitted its id is in
 * accommodationRequestListingIds and it can no longer be toggled. Both student actions change the
 * shared record and notify listeners before their first await, then save it and report the action
 * through further awaits in turn. Labels and submissions are built from the marked listings that
 * the store can still find by id.
 */
#include "TextHelpers.h"
#include "VelmoraStore.h"

using records::AccommodationListing;

namespace {

const QString accommodationKind = QStringLiteral("Accommodation");

QString listingLabel(const AccommodationListing& listing) {
    return listing.title + QStringLiteral(" · ") + listing.city;
}

} // namespace

bool VelmoraStore::isAccommodationSelected(const QString& listingId, const QString& studentEmail) const {
    return studentOrDefault(studentEmail)->selectedAccommodationIds.contains(listingId);
}

bool VelmoraStore::isAccommodationRequestLocked(const QString& listingId, const QString& studentEmail) const {
    return studentOrDefault(studentEmail)->accommodationRequestListingIds.contains(listingId);
}

// The parameters are taken by value so that the coroutine owns them across its awaits; with
// references, the caller's objects could be gone when it resumes.
QCoro::Task<void> VelmoraStore::toggleAccommodationSelectionAndSync(AccommodationListing listing,
                                                                    QString studentEmail) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    if (student->accommodationRequestListingIds.contains(listing.id))
        co_return;
    // The removal doubles as the test: it succeeds only for a listing that was marked, and that
    // result later picks the wording of the audit entry and the event type.
    const bool unmarking = student->selectedAccommodationIds.remove(listing.id);
    if (unmarking) {
        // The status falls back only when the last marked listing goes and nothing has been
        // requested; with one other listing still marked it stays as it is.
        if (student->selectedAccommodationIds.isEmpty() && student->accommodationRequestListingIds.isEmpty())
            student->accommodationStatus = QStringLiteral("Not started");
    } else {
        student->selectedAccommodationIds.insert(listing.id);
        // Only an untouched status moves on, so marking a further listing does not overwrite a
        // later stage such as a requested staff review.
        if (student->accommodationStatus == QLatin1String("Not started"))
            student->accommodationStatus = QStringLiteral("Options selected");
    }
    notifyListeners();

    co_await saveStudentToCloud(*student);
    const QString label = listingLabel(listing);
    const AuditTrailDraft audit{
        .action = unmarking ? QStringLiteral("Removed accommodation choice")
                            : QStringLiteral("Selected accommodation choice"),
        .detail = unmarking ? QStringLiteral("Student removed this accommodation from the shortlist.")
                            : QStringLiteral("Student selected this accommodation for advisor review."),
        .targetLabel = label,
        .targetType = accommodationKind,
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    context.set(QStringLiteral("listingId"), listing.id);
    const QString type =
        unmarking ? QStringLiteral("accommodation_unselected") : QStringLiteral("accommodation_selected");
    co_await trackAnalyticsEventAndSync(accommodationKind, label, type, std::move(context));
}

QList<AccommodationListing> VelmoraStore::selectedAccommodationListings(const QString& studentEmail) const {
    QList<AccommodationListing> listings;
    // An id that accommodationById cannot resolve is left out, so the result can be shorter than
    // the stored selection.
    for (const QString& listingId : studentOrDefault(studentEmail)->selectedAccommodationIds)
        if (std::optional<AccommodationListing> listing = accommodationById(listingId))
            listings.append(*listing);
    return listings;
}

records::TextMap VelmoraStore::selectedAccommodationLabelsById(const QString& studentEmail) const {
    records::TextMap labels;
    for (const AccommodationListing& listing : selectedAccommodationListings(studentEmail))
        labels.set(listing.id, listingLabel(listing));
    return labels;
}

QCoro::Task<int> VelmoraStore::submitAccommodationRequestsAndSync(QStringList listingIds,
                                                                  QString studentEmail) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    const records::TextMap labels = selectedAccommodationLabelsById(email);

    // An id counts as new when it is marked, resolvable and not yet requested; the set keeps a
    // repeated id from counting twice. With A and B marked and A already requested, the input A,
    // B, B, C gives just B.
    records::OrderedTextSet newIds;
    for (const QString& listingId : listingIds)
        if (labels.contains(listingId) && !student->accommodationRequestListingIds.contains(listingId))
            newIds.insert(listingId);
    // With nothing new the record is still saved, but no support case, audit entry or event
    // follows.
    if (newIds.isEmpty()) {
        co_await saveStudentToCloud(*student);
        co_return 0;
    }

    QStringList newLabels;
    // The ids are recorded as requested before the first await below, so a second submission that
    // starts during the save finds them locked and does not send them again.
    for (const QString& listingId : newIds) {
        student->selectedAccommodationIds.insert(listingId);
        student->accommodationRequestListingIds.insert(listingId);
        newLabels.append(labels.value(listingId));
    }
    student->accommodationStatus = QStringLiteral("Staff review requested");
    notifyListeners();
    co_await saveStudentToCloud(*student);

    const int sent = int(newIds.size());
    const QString choices = newLabels.join(QStringLiteral(", "));
    SupportCaseDraft request{
        .studentEmail = email,
        .category = accommodationKind,
        .summary = QStringLiteral("Student asked Velmora to proceed with selected accommodation options: ") +
                   choices + QStringLiteral(". Listing IDs: ") + newIds.values().join(QStringLiteral(", ")) +
                   u'.',
        .liveUpdateTitle = QStringLiteral("Accommodation choices sent"),
        .liveUpdateDetail = QStringLiteral("You asked Velmora to help proceed with: ") + choices + u'.',
        .notificationTitle = QStringLiteral("Accommodation choices received"),
        .notificationDetail =
            QStringLiteral("Velmora received your selected accommodation options and can now "
                           "help compare, confirm, and book."),
    };
    co_await createSupportCaseAndSync(std::move(request));
    const AuditTrailDraft audit{
        .action = QStringLiteral("Submitted accommodation choices"),
        .detail = QStringLiteral("Student asked Velmora to proceed with selected accommodation options."),
        .targetLabel = sent == 1 ? choices : QString::number(sent) + QStringLiteral(" accommodation choices"),
        .targetType = accommodationKind,
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    const QString analyticsLabel = sent == 1 ? choices : QString::number(sent) + QStringLiteral(" choices");
    co_await trackAnalyticsEventAndSync(accommodationKind, analyticsLabel,
                                        QStringLiteral("accommodation_request_submitted"),
                                        std::move(context));
    co_return sent;
}

QCoro::Task<AmberInventoriesPage> VelmoraStore::fetchPartnerAccommodationPage(HttpClient& http,
                                                                              QString location, int page) {
    AmberInventoriesPage fetched = co_await fetchAmberInventoriesPage(http, location, page);
    for (const AccommodationListing& listing : fetched.listings)
        partnerListings_.insert(listing.id, listing);
    co_return fetched;
}

QCoro::Task<VelmoraStore::PartnerListingCopiesPage>
VelmoraStore::partnerAccommodationCopiesPage(bool includeUnpublished, std::optional<QString> afterId) {
    // Inside a coroutine the exception is not thrown at the call but reaches the caller when it
    // awaits the task.
    if (!hasBackend())
        throw std::runtime_error("The backend is not available.");
    const cloud::Path collection{QStringLiteral("accommodations")};
    // No order key: documents come in identifier order, so starting after an identifier is defined.
    cloud::Query query(collection);
    query.where(QStringLiteral("sourceProvider"), QStringLiteral("amber"));
    if (!includeUnpublished)
        query.where(QStringLiteral("isPublished"), true);
    query.limit(amberPageSize);
    if (afterId) {
        // The cursor is made from the path alone, with no data: the position depends on the
        // identifier only, so the document need not be read first.
        const cloud::DocumentSnapshot cursor{collection.child(*afterId), true, {}};
        query.startAfter(cursor);
    }
    const std::vector<cloud::DocumentSnapshot> documents =
        co_await backend_->database().query(std::move(query));
    PartnerListingCopiesPage page;
    // Count and last identifier come from the raw documents, not from the parsed listings. A page
    // of 20 with one unreadable document reports 20 and holds 19 listings, so a caller can still
    // recognise a full page and continue after its last document.
    page.documentCount = int(documents.size());
    if (!documents.empty())
        page.lastDocumentId = documents.back().id();
    for (const cloud::DocumentSnapshot& document : documents) {
        try {
            page.listings.append(AccommodationListing::fromMap(document.id(), document.data));
        } catch (const std::exception&) {
        }
    }
    co_return page;
}

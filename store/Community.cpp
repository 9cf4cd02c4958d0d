/*
 * Suggests community groups from a student's record, lists a group's posts, and carries out
 * posting, reporting, moderating and opting in. Groups are worked out afresh on each call, while
 * posts live in communityPosts_, which the posting, reporting and moderating coroutines share.
 * Posting and moderating change that list and notify listeners before they write to the backend. A
 * report with a backend goes the other way: it waits for the transaction and takes the new count
 * from its result. Posting needs the student's opt-in, which updateCommunityPreferenceAndSync
 * sets.
 */
#include "CommunityGroup.h"
#include "RecordOrder.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"
#include "cloud/ContentChecks.h"

#include <algorithm>

using records::CommunityPost;

namespace {

// A new record's country until the student gives one.
bool hasCountry(const QString& country) {
    // The placeholder is compared trimmed and without regard to case, so " not set " counts as no
    // country just as an empty string does.
    const QString trimmed = country.trimmed();
    return !trimmed.isEmpty() && trimmed.compare(QLatin1String("Not set"), Qt::CaseInsensitive) != 0;
}

// The identifier is what posts are matched by, so a change to its prefix or to the slug would part
// a group from the posts already stored under it.
CommunityGroup originGroup(const QString& country) {
    return CommunityGroup{
        QStringLiteral("origin-") + slugify(country),
        country + QStringLiteral(" students"),
        QStringLiteral("Meet other Velmora students from the same place of origin."),
        QStringLiteral("origin"),
    };
}

CommunityGroup universityGroup(const records::University& university) {
    return CommunityGroup{
        QStringLiteral("university-") + university.id,
        university.name,
        QStringLiteral("Talk with other Velmora students interested in ") + university.name + u'.',
        QStringLiteral("university"),
    };
}

// Built outside the coroutines: g++ 12 mishandles some map literals inside one.
cloud::Map moderationKeys(const CommunityPost& post) {
    // Only the keys moderation may change are sent, so the merge carries no text and no report
    // count that could overwrite a count raised meanwhile.
    return cloud::Map{
        {"isHidden", post.isHidden},
        {"isPinned", post.isPinned},
        {"hiddenBy", post.hiddenBy},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

// A new post as stored: the backend's time is its time of posting.
cloud::Map postDocument(const CommunityPost& post) {
    cloud::Map data = post.toMap();
    // Replaces the local clock's value that toMap() wrote under the same key.
    data.set(QStringLiteral("createdAt"), cloud::ServerTimestamp{});
    return data;
}

// The count's rise and the new update time travel in one increment, so the one is not written
// without the other.
cloud::Increment report() {
    return cloud::Increment{"reportCount", 1, cloud::Map{{"updatedAt", cloud::ServerTimestamp{}}}};
}

} // namespace

QList<CommunityGroup> VelmoraStore::communityGroupSuggestions(const QString& studentEmail) const {
    // The groups come in a fixed order: country of origin, requested universities, those with a
    // selected course, then the shortlist.
    const std::shared_ptr<const records::StudentRecord> student = studentOrDefault(studentEmail);
    QList<CommunityGroup> groups;
    auto add = [&](const CommunityGroup& group) {
        // The first group with an identifier wins: a university both requested and shortlisted
        // gives one group, at the place of the request.
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const CommunityGroup& g) { return g.id == group.id; }))
            groups.append(group);
    };
    // "Not set" is what a new record holds: no country, so no group of "Not set students".
    if (hasCountry(student->countryOfOrigin))
        add(originGroup(student->countryOfOrigin));
    QStringList universityIds = student->applicationRequestUniversityIds.values();
    for (const auto& [universityId, course] : student->selectedCourseByUniversity)
        universityIds.append(universityId);
    universityIds.append(student->shortlistedUniversityIds.values());
    // An identifier the catalogue does not know is passed over, so a stale choice in the record
    // gives no group.
    for (const QString& universityId : universityIds)
        if (const std::optional<records::University> university = universityById(universityId))
            add(universityGroup(*university));
    return groups;
}

QList<CommunityGroup> VelmoraStore::recommendedCommunityGroups(const QString& studentEmail) const {
    if (!studentOrDefault(studentEmail)->communityOptIn)
        return {};
    return communityGroupSuggestions(studentEmail);
}

QList<CommunityPost> VelmoraStore::communityPostsForGroup(const QString& groupId) const {
    QList<CommunityPost> posts;
    for (const CommunityPost& post : communityPosts_)
        if (post.groupId == groupId && !post.isHidden)
            posts.append(post);
    // Pinned posts come first, and within each part the newest does. With posts of 9:00 and 10:00
    // and a pinned one of 8:00, the order is 8:00, 10:00, 9:00. Equal times keep the order of
    // communityPosts_, since the sort is stable.
    std::stable_sort(posts.begin(), posts.end(), [](const CommunityPost& a, const CommunityPost& b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return a.createdAt > b.createdAt;
    });
    return posts;
}

QString VelmoraStore::communityDisplayName(const records::StudentRecord& student) {
    // The cloud:: prefix is needed: inside the class the bare name finds this one-argument method
    // and hides the function of the namespace.
    return cloud::communityDisplayName(student.communityNickname, student.name);
}

// The parameters are values, since a coroutine may go on after the caller's arguments are gone.
// False means that nothing was posted: the text was blank or held blocked contact details, or the
// student has not opted in.
QCoro::Task<bool> VelmoraStore::createCommunityPostAndSync(CommunityGroup group, QString studentEmail,
                                                           QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || cloud::containsBlockedContactInfo(trimmed))
        co_return false;
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!student->communityOptIn)
        co_return false;

    CommunityPost post;
    // A provisional identifier, made from the local clock so that the post can be shown before the
    // backend has answered.
    post.id = cloud::Ids::millisId(group.id);
    post.groupId = group.id;
    post.groupLabel = group.label;
    post.authorEmail = student->email;
    post.authorLabel = communityDisplayName(*student);
    post.text = trimmed;
    post.createdAt = cloud::Clock::dateTime();
    communityPosts_.prepend(post);
    notifyListeners();

    if (hasBackend()) {
        cloud::Path path{QStringLiteral("communityPosts"), post.id};
        cloud::Map data = postDocument(post);
        const QString written =
            co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
        // The backend answers with the identifier it wrote under. If that is not the provisional
        // one, the entry in the list takes it, so that later reports and moderation reach the
        // stored document.
        if (renameEntry(communityPosts_, post.id, written))
            notifyListeners();
    }
    co_return true;
}

// Returns false when this student has already reported the post. A post that is not in the list
// ends with true and no count.
QCoro::Task<bool> VelmoraStore::reportCommunityPostAndSync(QString postId) {
    const auto found = std::find_if(communityPosts_.begin(), communityPosts_.end(),
                                    [&](const CommunityPost& post) { return post.id == postId; });
    if (found == communityPosts_.end())
        co_return true;
    // Without a backend there is no record of who reported, so each call raises the local count by
    // one.
    if (!hasBackend()) {
        CommunityPost reported = *found;
        reported.reportCount += 1;
        *found = reported;
        notifyListeners();
        co_return true;
    }

    // Who reported is kept where only staff read it, created with the count's rise: a second report
    // of the same student finds it and changes nothing.
    const QString reporter = normalizedEmail(currentEmail_.value_or(QString()));
    // The lambda holds copies because it is moved into the transaction. Its return type is spelled
    // out because the branches return different types, which could not be deduced.
    auto reportOnce = [postId, reporter](cloud::DocumentTransaction& tx) -> std::optional<cloud::Value> {
        // Post and reporter together form the document's name, which is what allows one record per
        // student and post: "p7" reported by R is "p7_R".
        const cloud::Path record{QStringLiteral("communityReports"), postId + u'_' + reporter};
        cloud::Map data{
            {"postId", postId}, {"reporterEmail", reporter}, {"createdAt", cloud::ServerTimestamp{}}};
        try {
            tx.create(record, std::move(data));
        } catch (const cloud::CloudError& error) {
            // An existing record ends the transaction's work before the increment below; any other
            // error is passed on to the caller.
            if (error.code() == QLatin1String("already-exists"))
                return std::nullopt;
            throw;
        }
        return tx.increment(cloud::Path{QStringLiteral("communityPosts"), postId}, report());
    };
    const std::optional<cloud::Value> stored =
        co_await backend_->database().runTransaction(std::move(reportOnce));
    if (!stored)
        co_return false;
    // Searched again, since the list may have changed during the wait and the first iterator may
    // no longer be valid.
    const auto again = std::find_if(communityPosts_.begin(), communityPosts_.end(),
                                    [&](const CommunityPost& post) { return post.id == postId; });
    const std::optional<double> count = stored->number();
    if (again != communityPosts_.end() && count) {
        CommunityPost counted = *again;
        // The stored count replaces the local one instead of adding to it, so other students'
        // reports show too: a local 2 with a stored 5 becomes 5.
        counted.reportCount = qint64(*count);
        *again = counted;
        notifyListeners();
    }
    co_return true;
}

QCoro::Task<void> VelmoraStore::moderateCommunityPostAndSync(CommunityModeration moderation) {
    const auto found = std::find_if(communityPosts_.begin(), communityPosts_.end(),
                                    [&](const CommunityPost& post) { return post.id == moderation.postId; });
    if (found == communityPosts_.end())
        co_return;
    CommunityPost moderated = *found;
    // An unset option leaves its field as it was. Pinning alone therefore keeps hiddenBy, hiding
    // sets it to the current user's address, and showing the post again clears it.
    if (moderation.isHidden)
        moderated.hiddenBy =
            *moderation.isHidden ? normalizedEmail(currentEmail_.value_or(QString())) : QString();
    moderated.isHidden = moderation.isHidden.value_or(moderated.isHidden);
    moderated.isPinned = moderation.isPinned.value_or(moderated.isPinned);
    *found = moderated;
    notifyListeners();
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("communityPosts"), moderated.id};
    cloud::Map keys = moderationKeys(moderated);
    co_await backend_->database().merge(std::move(path), std::move(keys));
}

QCoro::Task<void> VelmoraStore::updateCommunityPreferenceAndSync(bool optIn, QString nickname,
                                                                 QString studentEmail) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    student->communityOptIn = optIn;
    student->communityNickname = nickname.trimmed();
    notifyListeners();
    // The preference is saved whichever way it was set; the live update below follows an opt-in
    // only.
    co_await saveStudentToCloud(*student);
    if (!optIn)
        co_return;
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Community access enabled"),
        .detail =
            QStringLiteral("You opted into the moderated Velmora community. Group posting is available, "
                           "while private contact sharing and student-to-student messaging stay blocked."),
    };
    co_await addStudentLiveUpdateAndSync(update);
}

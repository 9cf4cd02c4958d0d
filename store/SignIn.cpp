/*
 * Turns sign-in, registration and password requests into backend calls and a running session, and
 * turns failures into sentences a user can read. Staff and student sign-in authenticate, activate
 * the session, record an analytics event, and then set sessionReady_ and notify listeners, so that
 * a listener finds the finished session. Registration ends the same way, after it has built the
 * student record, created the account and written the welcome and audit entries. Failures leave
 * these coroutines as exceptions, which readableFailure can word by type. Without a backend the
 * sign-in calls throw, while the verification checks answer true.
 */
#include "VelmoraStore.h"

#include <stdexcept>

namespace {

const char* const authUnavailable = "Velmora sign-in is not available right now.";

std::runtime_error unavailable() {
    return std::runtime_error(authUnavailable);
}

// Pairs a backend error code with the text shown for it. Codes are compared exactly and
// case-sensitively, so an entry has to be spelt just as CloudError::code() delivers it.
struct AuthSentence {
    const char* code;
    const char* sentence;
};

const AuthSentence authSentences[] = {
    {"invalid-credential", "The email or password is incorrect."},
    {"wrong-password", "The password is incorrect."},
    {"user-not-found", "No account was found for this email. Create an account first."},
    {"email-already-in-use", "This email is already registered. Try logging in instead."},
    {"invalid-email", "The email address format is invalid."},
    {"weak-password", "The password is too weak. Use at least 6 characters."},
    {"operation-not-allowed", "Email/password sign-in is not enabled in the Velmora backend yet."},
    {"network-request-failed", "Network error. Check your internet connection and try again."},
    {"too-many-requests", "Too many attempts. Please wait a moment and try again."},
};

// Staff accounts are provisioned; the app never registers one.
bool reservedForStaff(const QString& email) {
    const cloud::Settings settings = cloud::Settings::current();
    const QString address = email.trimmed().toLower();
    const QString staffDomain = settings.staffEmailDomain().trimmed().toLower();
    // The isEmpty test is needed because every string ends with the empty string: without it, an
    // unset staff domain would reserve every address and nobody could register.
    return (!staffDomain.isEmpty() && address.endsWith(staffDomain)) || isMainAdminEmail(address);
}

// Built outside the coroutine: g++ 12 rejects some map literals inside one.
cloud::Map verificationRequest(const QString& email, const QString& recipientName) {
    // The address goes in twice, as the recipient and as createdBy, so the request names the
    // account that asked for it.
    return cloud::Map{{"email", email},
                      {"recipientName", recipientName},
                      {"createdBy", email},
                      {"status", "queued"},
                      {"createdAt", cloud::ServerTimestamp{}}};
}

} // namespace

// The table wins over the backend's own message, and the generic sentence comes last. The code
// "wrong-password" gives "The password is incorrect." whatever the message says; an unlisted code
// with an empty message gives "Authentication failed. Please try again."
QString readableAuthError(const QString& code, const std::optional<QString>& message) {
    for (const AuthSentence& entry : authSentences)
        if (code == QLatin1String(entry.code))
            return QString::fromUtf8(entry.sentence);
    if (message && !message->isEmpty())
        return *message;
    return QStringLiteral("Authentication failed. Please try again.");
}

QString readableAuthError(const cloud::CloudError& error) {
    return readableAuthError(error.code(), error.message());
}

QString readableUnexpectedError(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    // Removes the first "Exception: " marker, 11 characters long, so "Exception: No file" becomes
    // "No file".
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    text = text.trimmed();
    // Runs after the marker and outer blanks are gone, so a text of nothing but "Exception: " also
    // ends in the generic sentence, as does the literal word "null".
    if (text.isEmpty() || text == QLatin1String("null"))
        return QStringLiteral("Something went wrong. Please try again.");
    return text;
}

// Accepts an empty pointer. That case, and a thrown object not derived from std::exception, both
// fall through to the generic sentence at the end.
QString readableUnexpectedError(const std::exception_ptr& error) {
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return readableUnexpectedError(e);
        } catch (...) {
        }
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

// Rethrows to learn the type: a CloudError is worded by its code, anything else by its what()
// text. Unlike readableUnexpectedError, it needs a non-null pointer, because rethrowing an empty
// one is undefined behaviour.
QString readableFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& failure) {
        return readableAuthError(failure);
    } catch (...) {
        return readableUnexpectedError(std::current_exception());
    }
}

// The strings are taken by value so that the coroutine owns them while it is suspended; references
// could dangle before the sign-in completes.
QCoro::Task<void> VelmoraStore::signInStaff(QString email, QString password) {
    if (!hasBackend())
        throw unavailable();
    // A second factor stops here with cloud::MultiFactorError; the page resolves it and finalizes.
    co_await backend_->auth().signInWithEmailAndPassword(email, password);
    co_await finalizeStaffSignIn(email);
}

// Second half of a staff sign-in, kept separate so that it can also run after a second factor has
// been resolved. It expects the user to be authenticated already and checks neither that nor the
// backend.
QCoro::Task<void> VelmoraStore::finalizeStaffSignIn(QString email) {
    co_await activateSession(email);
    co_await refreshCurrentStaffSecurityState();
    co_await trackAnalyticsEventAndSync(QStringLiteral("Auth"), QStringLiteral("Staff signed in"),
                                        QStringLiteral("staff_sign_in"));
    // Set after the awaited steps, so an exception from one of them leaves the flag as it was and
    // sends no notification from here.
    sessionReady_ = true;
    notifyListeners();
}

// Same sequence as for staff, but without the staff security refresh and without a separate
// finalizing step.
QCoro::Task<void> VelmoraStore::signInStudent(QString email, QString password) {
    if (!hasBackend())
        throw unavailable();
    co_await backend_->auth().signInWithEmailAndPassword(email, password);
    co_await activateSession(email);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Auth"), QStringLiteral("Student signed in"),
                                        QStringLiteral("student_sign_in"));
    sessionReady_ = true;
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::registerStudent(StudentRegistration registration) {
    if (!hasBackend())
        throw unavailable();
    // Checked before the student record or the account exists, so a refused staff address leaves
    // nothing behind.
    if (reservedForStaff(registration.email))
        throw std::runtime_error(
            "Staff accounts are set up by the Velmora team. Please sign in from the staff workspace.");

    StudentDetails details;
    details.country = registration.country;
    details.intake = registration.intake;
    details.name = registration.name;
    details.phone = registration.phone;
    const std::shared_ptr<records::StudentRecord> student = ensureStudent(registration.email, details);
    // Set without consulting the registration, so the caller must have obtained the acceptance
    // before it calls.
    student->acceptedPolicies = true;
    student->marketingOptIn = registration.marketingOptIn;

    co_await backend_->auth().createUserWithEmailAndPassword(registration.email, registration.password);

    // The student document is written first, so a failure of any later request leaves the new account
    // with its document.
    const LiveUpdateDraft welcomeUpdate{
        .studentEmail = student->email,
        .title = QStringLiteral("Account created"),
        .detail =
            QStringLiteral("Your Velmora portal is ready. Start by saving a university and selecting the "
                           "course you want us to help you apply for."),
    };
    addStudentLiveUpdate(welcomeUpdate);
    co_await saveStudentToCloud(*student);
    // Takes the address from the signed-in user and throws if there is none, so it has to follow
    // the account creation above.
    co_await resendCurrentUserVerificationEmail(student->name);

    BrandedEmailDraft welcome{
        .recipientEmail = student->email,
        .recipientName = student->name,
        .templateKind = QStringLiteral("welcome"),
        .context = {},
    };
    welcome.context.set(QStringLiteral("intake"), student->intake);
    co_await queueBrandedEmailAndSync(std::move(welcome));
    const AuditTrailDraft audit{
        .action = QStringLiteral("Created student account"),
        .detail = student->name + QStringLiteral(" registered for the ") + student->intake +
                  QStringLiteral(" intake."),
        .targetLabel = student->name,
        .targetType = QStringLiteral("Student"),
        .actorEmail = student->email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    // Comes after the document, e-mail requests and audit entry have been awaited, so a failure in
    // any of those means the session is not activated here.
    co_await activateSession(registration.email);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Auth"), QStringLiteral("Student account created"),
                                        QStringLiteral("student_register"));
    sessionReady_ = true;
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::sendPasswordReset(QString email) {
    // Offline no e-mail can go out, and saying it went would mislead.
    if (!hasBackend())
        throw unavailable();
    co_await backend_->auth().sendPasswordResetEmail(email.trimmed());
}

// Queues a request document instead of sending mail itself. Without a backend it returns quietly,
// where the sign-in calls throw.
QCoro::Task<void> VelmoraStore::resendCurrentUserVerificationEmail(std::optional<QString> recipientName) {
    if (!hasBackend())
        co_return;
    const std::optional<cloud::AuthUser> user = backend_->auth().currentUser();
    const QString email = user ? user->email.trimmed().toLower() : QString();
    // Past this check user is known to hold a value, since email stays empty without one; the
    // user->displayName access below relies on that.
    if (email.isEmpty())
        throw std::runtime_error("No signed-in user email is available for verification.");
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);

    // The first non-blank name wins: the argument, then the student record, then the account's
    // display name, then "Student". A recipientName of "  " therefore counts as not given.
    QString name = QStringLiteral("Student");
    if (recipientName && !recipientName->trimmed().isEmpty())
        name = recipientName->trimmed();
    else if (!student->name.trimmed().isEmpty())
        name = student->name;
    else if (!user->displayName.trimmed().isEmpty())
        name = user->displayName.trimmed();

    cloud::Map request = verificationRequest(email, name);
    cloud::Path requests{QStringLiteral("verificationEmailRequests")};
    co_await backend_->database().add(std::move(requests), std::move(request));
}

// Answers from the user held locally and does not ask the backend again;
// refreshCurrentUserVerificationStatus does that. With a backend but no signed-in user the answer
// is false.
bool VelmoraStore::currentUserEmailVerified() const {
    if (!hasBackend())
        return true;
    const std::optional<cloud::AuthUser>& user = backend_->auth().currentUser();
    return user && user->emailVerified;
}

// Listeners are notified on each path that returns, also when nothing was reloaded. If the reload
// throws, neither the notification nor a result follows.
QCoro::Task<bool> VelmoraStore::refreshCurrentUserVerificationStatus() {
    if (!hasBackend()) {
        notifyListeners();
        co_return true;
    }
    if (!backend_->auth().currentUser()) {
        notifyListeners();
        co_return false;
    }
    const std::optional<cloud::AuthUser> reloaded = co_await backend_->auth().reload();
    notifyListeners();
    // A reload that yields no user counts as not verified.
    co_return bool(reloaded && reloaded->emailVerified);
}

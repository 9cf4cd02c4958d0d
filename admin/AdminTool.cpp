/*
 * Turns the command line of velmora-admin into one action on the accounts, the catalogue or the
 * stored files. run() reads the options and words, checks that they fit the command, and then
 * picks a Place, which stands for a data folder or a PostgreSQL database. A Place opens its
 * backend at the first call of owner(), so wrong usage is refused with no backend opened. Refusals
 * travel as thrown Refusal values from the helpers to the handlers at the end of run(), which turn
 * them into one line on the error stream and an exit status.
 */
#include "AdminTool.h"

#include "cloud/Accounts.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedBackend.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Passwords.h"
#include "postgres/PostgresOwner.h"
#include "store/SeedCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>
#include <ostream>
#include <stdexcept>

namespace admin {

using namespace cloud;

namespace {

// The adjacent literals join into one text, and a printed line ends only at "\n", so several
// source lines can make up one row of the help.
const char* usage =
    "Usage: velmora-admin [--data-dir DIR | --database CONNINFO] COMMAND\n"
    "Provisions the accounts and the catalogue of a Velmora data folder, or of the PostgreSQL "
    "database\n"
    "that velmora-server serves (CONNINFO: a libpq connection string). Default: the database of "
    "the\n"
    "server/database setting when it is set, else the settings' data folder.\n"
    "\n"
    "Commands:\n"
    "  create-account EMAIL [--staff] [--name NAME]   create an account; the password is "
    "read from standard input\n"
    "                                                 (--staff is required for, and only "
    "allowed with, a staff-domain address)\n"
    "  set-password EMAIL                             replace the password (read from "
    "standard input); ends its sign-ins\n"
    "  verify EMAIL                                   mark the address as verified\n"
    "  remove-account EMAIL                           remove the account with its second "
    "factors and sign-ins\n"
    "  list-accounts                                  one line per account: email, staff or "
    "student, verified or not, factors\n"
    "  seed-catalogue [--add]                         write the built-in catalogue: universities "
    "with their courses,\n"
    "                                                 accommodation and jobs; refused when the "
    "catalogue holds\n"
    "                                                 entries, unless --add (the built-in "
    "entries then replace\n"
    "                                                 those with the same identifiers)\n"
    "  remove-unreferenced-files [--dry-run]          remove the files of students' folders "
    "that no record names\n"
    "                                                 (older than a minute); --dry-run only "
    "lists them\n"
    "  --help                                         show this text\n";

// A refusal with one line for the user.
struct Refusal {
    QString line;
    // 1 is the status of a refused action; wrong usage passes 2 explicitly.
    int status = 1;
};

// The first line of standard input, refused unless it is a usable password.
QString passwordFrom(const std::function<QByteArray()>& readPassword) {
    QByteArray line = readPassword();
    // Cuts at the first line feed, then drops one carriage return before it, so "secret\r\n" gives
    // "secret". Spaces are kept as part of the password.
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    // Tested after the cut, so input that is just a line end counts as no password too.
    if (line.isEmpty())
        throw Refusal{QStringLiteral("No password was given on standard input.")};
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder does its work while the result is converted to QString, so hasError() has to be
    // asked after this line.
    const QString password = utf8.decode(line);
    if (utf8.hasError())
        throw Refusal{QStringLiteral("The password is not valid UTF-8 text.")};
    // A tab, or a carriage return left inside the line, is valid UTF-8: it passes the decoding
    // test and is refused here.
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            throw Refusal{QStringLiteral("The password holds a control character.")};
    try {
        // check() decides and the handler below only words the refusal.
        Passwords::check(password);
    } catch (const CloudError& e) {
        // For a password of nothing but white space the length limits would not explain the
        // refusal, so the message of check() is kept.
        if (password.trimmed().isEmpty())
            throw Refusal{e.message()};
        throw Refusal{QStringLiteral("The password must have %1 to %2 characters.")
                          .arg(Passwords::minimumLength)
                          .arg(Passwords::maximumLength)};
    }
    return password;
}

QString checkedEmail(const QString& typed) {
    // The normalized form is the one checked and returned, so every later lookup and message uses
    // it; the refusal quotes the address as typed, for the user to recognise.
    const QString email = Accounts::normalizedEmail(typed);
    try {
        Accounts::checkEmail(email);
    } catch (const CloudError&) {
        throw Refusal{QStringLiteral("\"%1\" is not a valid e-mail address.").arg(typed)};
    }
    return email;
}

// Gives the refusal back for the caller to throw. A place without data and an owner that reports
// "user-not-found" both use it, so the user reads the same line in both cases.
Refusal noAccount(const QString& email) {
    return Refusal{QStringLiteral("There is no account for %1.").arg(email)};
}

// Lets messages stream a QString directly; toStdString() makes it UTF-8 whatever the locale.
std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

// The singular is for exactly 1: counted(1, "job", "jobs") gives "1 job", and a count of 0 gives
// "0 jobs".
QString counted(qsizetype count, const char* one, const char* many) {
    return QString::number(count) + ' ' + QString::fromUtf8(count == 1 ? one : many);
}

// Where the commands work. Nothing is opened before a command needs it.
class Place {
public:
    virtual ~Place() = default;
    // How the messages name it.
    virtual QString name() const = 0;
    // False for a data folder that has no database yet: a command that would find nothing there leaves
    // the folder unmade.
    virtual bool holdsData() const = 0;
    // Opens the place at the first call and returns the same object afterwards. The reference is
    // good only while the Place lives, and a failure to open comes out as an exception.
    virtual Owner& owner() = 0;
};

class DataFolder final : public Place {
public:
    explicit DataFolder(const Settings& settings)
        : settings_(settings) {}

    QString name() const override { return QDir::cleanPath(QDir(settings_.dataDir()).absolutePath()); }
    bool holdsData() const override {
        // Looks for the file alone and opens nothing, so asking does not create a database.
        return QFileInfo::exists(QDir(settings_.dataDir()).filePath("velmora.db"));
    }
    Owner& owner() override {
        if (!owner_) {
            // The backend must exist before the owner that refers to it. owner_ is set last, so a
            // call that throws on the way leaves it null and the next call starts again.
            backend_ = EmbeddedBackend::openUnchecked(settings_);
            owner_ = std::make_unique<EmbeddedOwner>(*backend_);
        }
        return *owner_;
    }

private:
    const Settings settings_;
    std::unique_ptr<EmbeddedBackend> backend_;
    // Before the backend it works through goes.
    std::unique_ptr<EmbeddedOwner> owner_;
};

// A database that velmora-server init made, at this program's version of its tables.
class PostgresDatabase final : public Place {
public:
    explicit PostgresDatabase(QString connectionString)
        : connectionString_(std::move(connectionString)) {}

    // Messages get this form and not connectionString_ itself.
    QString name() const override { return postgres::maskedConnectionString(connectionString_); }
    // There is no file to look for here. A database that cannot be used shows itself as an
    // exception from owner().
    bool holdsData() const override { return true; }
    Owner& owner() override {
        if (!owner_) {
            engine_ = std::make_unique<postgres::PostgresEngine>(connectionString_);
            // Runs before owner_ is set, so no command gets an owner for a database whose tables
            // failed this check.
            engine_->checkSchema();
            owner_ = std::make_unique<postgres::PostgresOwner>(*engine_);
        }
        return *owner_;
    }

private:
    const QString connectionString_;
    // Declared before owner_, so it is destroyed after it: the owner holds a reference to the
    // engine.
    std::unique_ptr<postgres::PostgresEngine> engine_;
    std::unique_ptr<postgres::PostgresOwner> owner_;
};

// Writes the built-in catalogue as the staff overview's seeding does, in one step.
void seedCatalogue(Place& place, bool add, std::ostream& out) {
    // holdsData() is not asked, because seeding has work to do in an empty place as well.
    Owner& owner = place.owner();
    const qint64 universities = owner.count(Path{"universities"});
    const qint64 accommodations = owner.count(Path{"accommodations"});
    const qint64 jobs = owner.count(Path{"jobs"});
    // One entry of any kind is enough to refuse: 0 universities, 0 accommodation listings and 1
    // job make 1. The test stands before the batch is built, so a refusal writes nothing.
    if (universities + accommodations + jobs > 0 && !add)
        throw Refusal{
            "The catalogue in " + place.name() + " already holds " +
            counted(universities, "university", "universities") + ", " +
            counted(accommodations, "accommodation listing", "accommodation listings") + " and " +
            counted(jobs, "job", "jobs") +
            "; nothing was written. To add the built-in catalogue to it, run seed-catalogue --add."};
    // All documents are gathered first and handed over in a single write, not one by one.
    WriteBatch batch;
    for (auto& [path, data] : seedCatalogueDocuments())
        batch.set(path, std::move(data));
    owner.write(batch);
    // These counts are the sizes of the built-in lists, not of the catalogue after the write, so
    // with --add they leave out entries that were there before.
    out << "Seeded the built-in catalogue into " << place.name() << ": "
        << counted(universityRepository().size(), "university", "universities") << " with their courses, "
        << counted(accommodationRepository().size(), "accommodation listing", "accommodation listings")
        << " and " << counted(jobsRepository().size(), "job", "jobs") << ".\n";
}

// The stored files no record names (a failed or killed upload's), one line each, removed unless only
// listed.
int removeUnreferencedFiles(Place& place, bool dryRun, std::ostream& out) {
    if (!place.holdsData())
        return 0;
    // The argument asks for removal, hence the negation: a dry run passes false and gets the list
    // alone.
    const std::vector<UnreferencedFile> files = place.owner().unreferencedFiles(!dryRun);
    for (const UnreferencedFile& file : files)
        out << (dryRun ? "Unreferenced " : "Removed ") << file.path << '\n';
    // A place with data but nothing to remove still gets its closing line, "0 unreferenced files
    // removed."; a folder without a database prints nothing.
    const std::size_t count = files.size();
    out << count << (count == 1 ? " unreferenced file" : " unreferenced files")
        << (dryRun ? " found.\n" : " removed.\n");
    return 0;
}

// The place the options name: a data folder, a database, or, without either, the database of the
// server's setting when it is set, else the settings' data folder.
std::unique_ptr<Place> placeOf(const Settings& settings, bool dataDirGiven,
                               const std::optional<QString>& database) {
    // An explicit --database goes before the setting. run() has already refused it together with
    // --data-dir.
    if (database)
        return std::make_unique<PostgresDatabase>(*database);
    const QString setting = settings.value("server/database");
    // A setting of blanks counts as not set. --data-dir skips the setting, so a folder named on
    // the command line is used even where a server database is configured.
    if (!dataDirGiven && !setting.trimmed().isEmpty())
        return std::make_unique<PostgresDatabase>(setting);
    // A folder given with --data-dir is already in these settings, so both cases are served here.
    return std::make_unique<DataFolder>(settings);
}

} // namespace

int run(const QStringList& args, const std::function<QByteArray()>& readPassword, std::ostream& out,
        std::ostream& err) {
    try {
        // Inside the try block, so that an exception while loading also ends in one line and
        // status 1.
        Settings settings = Settings::load();
        QStringList words;
        bool staff = false;
        bool dryRun = false;
        bool add = false;
        bool dataDirGiven = false;
        std::optional<QString> name;
        std::optional<QString> database;
        // Options may stand before, between or after the words; whatever is not an option is
        // collected in order, and the first word becomes the command.
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            // Answered as soon as the loop reaches it, before any check of the command. A bad
            // option further left is refused first.
            if (arg == "--help" || arg == "-h") {
                out << usage;
                return 0;
            }
            if (arg == "--data-dir" || arg == "--database" || arg == "--name") {
                if (i + 1 >= args.size() || args[i + 1].isEmpty())
                    throw Refusal{arg + " needs a value.", 2};
                // Steps past the value so that the loop does not read it again as an option or a
                // word. When an option is repeated, the last value stays.
                const QString value = args[++i];
                if (arg == "--name") {
                    name = value;
                } else if (arg == "--database") {
                    database = value;
                } else {
                    settings.set("data_dir", value);
                    dataDirGiven = true;
                }
            } else if (arg == "--staff") {
                staff = true;
            } else if (arg == "--dry-run") {
                dryRun = true;
            } else if (arg == "--add") {
                add = true;
            } else if (arg.startsWith("--")) {
                throw Refusal{"Unknown option " + arg + ". See velmora-admin --help.", 2};
            } else {
                words.append(arg);
            }
        }
        if (dataDirGiven && database)
            throw Refusal{QStringLiteral("--data-dir and --database name two places: give one of them."), 2};
        if (words.isEmpty())
            throw Refusal{QStringLiteral("No command given. See velmora-admin --help."), 2};
        const QString command = words.takeFirst();
        if (dryRun && command != "remove-unreferenced-files")
            throw Refusal{QStringLiteral("--dry-run belongs to remove-unreferenced-files."), 2};
        // Handled ahead of the common checks, as the one command that accepts --dry-run and has
        // its own usage message.
        if (command == "remove-unreferenced-files") {
            if (!words.isEmpty() || staff || name || add)
                throw Refusal{command + " takes no arguments but --dry-run.", 2};
            // The temporary Place lives until the call has returned, so the reference passed stays
            // good throughout.
            return removeUnreferencedFiles(*placeOf(settings, dataDirGiven, database), dryRun, out);
        }
        static const QStringList withEmail{"create-account", "set-password", "verify", "remove-account"};
        const bool noOperands = command == "list-accounts" || command == "seed-catalogue";
        if (!noOperands && !withEmail.contains(command))
            throw Refusal{"Unknown command " + command + ". See velmora-admin --help.", 2};
        // "verify" without an address, or with two, fails the next test with status 2, as does
        // "list-accounts" with any word after it.
        const qsizetype operands = noOperands ? 0 : 1;
        if (words.size() != operands)
            throw Refusal{command + (operands ? " takes one e-mail address." : " takes no arguments."), 2};
        if ((staff || name) && command != "create-account")
            throw Refusal{QStringLiteral("--staff and --name belong to create-account."), 2};
        if (add && command != "seed-catalogue")
            throw Refusal{QStringLiteral("--add belongs to seed-catalogue."), 2};

        // Only chooses the place; the first owner() call below opens it.
        const std::unique_ptr<Place> place = placeOf(settings, dataDirGiven, database);
        if (command == "seed-catalogue") {
            seedCatalogue(*place, add, out);
            return 0;
        }

        if (command == "list-accounts") {
            if (!place->holdsData())
                return 0;
            // One line per account with tabs between the four fields, so that scripts can split
            // it.
            for (const auto& [account, factors] : place->owner().accounts())
                out << account.email << '\t' << (account.staff ? "staff" : "student") << '\t'
                    << (account.verified ? "verified" : "not verified") << '\t' << factors
                    << (factors == 1 ? " factor" : " factors") << '\n';
            return 0;
        }

        // Every command left takes an address. A malformed one is refused before the place is
        // opened or a password is read.
        const QString email = checkedEmail(words.first());
        if (command == "create-account") {
            const QString domain = settings.staffEmailDomain().trimmed().toLower();
            // With no staff domain set, no address counts as staff, and --staff is then refused.
            const bool staffAddress = !domain.isEmpty() && email.endsWith(domain);
            if (staffAddress && !staff)
                throw Refusal{email + " is in the staff domain " + domain + ": add --staff."};
            if (!staffAddress && staff)
                throw Refusal{"--staff needs an address in the staff domain " + domain + "."};
            // Read after the address and --staff have been accepted, so a call bound to fail does
            // not wait for input first.
            const QString password = passwordFrom(readPassword);
            try {
                place->owner().createAccount(email, password, staff, name.value_or(QString()));
            } catch (const CloudError& e) {
                // Just this code gets its own wording; other errors go on to the handlers at the
                // end of run().
                if (e.code() == "email-already-in-use")
                    throw Refusal{"An account for " + email + " already exists."};
                throw;
            }
            out << "Created " << (staff ? "staff" : "student") << " account " << email << ".\n";
            return 0;
        }

        // Comes before the password is read and before owner(), so a folder without a database is
        // neither asked about further nor created.
        if (!place->holdsData())
            throw noAccount(email);
        // Read before the place is opened, so nothing is held open while the user types.
        const QString password = command == "set-password" ? passwordFrom(readPassword) : QString();
        Owner& owner = place->owner();
        try {
            if (command == "set-password")
                owner.setPassword(email, password);
            else if (command == "verify")
                owner.setVerified(email);
            else
                owner.removeAccount(email);
        } catch (const CloudError& e) {
            if (e.code() == "user-not-found")
                throw noAccount(email);
            throw;
        }
        // Reached only when the owner call returned without an exception, so the success line
        // never follows a failure.
        if (command == "set-password")
            out << "Set the password of " << email << "; its sign-ins have ended.\n";
        else if (command == "verify")
            out << "Marked " << email << " as verified.\n";
        else
            out << "Removed the account " << email << ".\n";
        return 0;
    } catch (const Refusal& refusal) {
        // Refusal has no base class, so the std::exception handler would not catch it.
        err << "velmora-admin: " << refusal.line << '\n';
        return refusal.status;
    } catch (const CloudError& e) {
        err << "velmora-admin: " << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << "velmora-admin: " << e.what() << '\n';
        return 1;
    }
}

} // namespace admin

#include "AdminTool.h"

#include "cloud/Accounts.h"
#include "cloud/Await.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedBackend.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Passwords.h"
#include "cloud/Sqlite.h"
#include "cloud/UnreferencedFiles.h"
#include "store/SeedCatalogue.h"
#include "store/VelmoraStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <ostream>
#include <stdexcept>

namespace admin {

using namespace cloud;

namespace {

const char* usage =
    "Usage: velmora-admin [--data-dir DIR] COMMAND\n"
    "Provisions the accounts and the catalogue of a Velmora data folder (default: the "
    "settings' data folder).\n"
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
    int status = 1;
};

// The first line of standard input, refused unless it is a usable password.
QString passwordFrom(const std::function<QByteArray()>& readPassword) {
    QByteArray line = readPassword();
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw Refusal{QStringLiteral("No password was given on standard input.")};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString password = utf8.decode(line);
    if (utf8.hasError())
        throw Refusal{QStringLiteral("The password is not valid UTF-8 text.")};
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            throw Refusal{QStringLiteral("The password holds a control character.")};
    try {
        Passwords::check(password);
    } catch (const CloudError& e) {
        if (password.trimmed().isEmpty())
            throw Refusal{e.message()};
        throw Refusal{QStringLiteral("The password must have %1 to %2 characters.")
                          .arg(Passwords::minimumLength)
                          .arg(Passwords::maximumLength)};
    }
    return password;
}

QString checkedEmail(const QString& typed) {
    const QString email = Accounts::normalizedEmail(typed);
    try {
        Accounts::checkEmail(email);
    } catch (const CloudError&) {
        throw Refusal{QStringLiteral("\"%1\" is not a valid e-mail address.").arg(typed)};
    }
    return email;
}

Refusal noAccount(const QString& email) {
    return Refusal{QStringLiteral("There is no account for %1.").arg(email)};
}

std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

QString counted(qsizetype count, const char* one, const char* many) {
    return QString::number(count) + ' ' + QString::fromUtf8(count == 1 ? one : many);
}

// Seeds through the store, as the staff overview does; the store goes before the backend.
void seedCatalogue(const Settings& settings, bool add, std::ostream& out) {
    auto backend = EmbeddedBackend::openUnchecked(settings);
    VelmoraStore store(true, backend.get());
    const VelmoraStore::StoredCatalogueCounts held = await(store.countStoredCatalogue());
    if (!held.empty() && !add)
        throw Refusal{
            "The catalogue in " + backend->dataDir() + " already holds " +
            counted(held.universities, "university", "universities") + ", " +
            counted(held.accommodations, "accommodation listing", "accommodation listings") + " and " +
            counted(held.jobs, "job", "jobs") +
            "; nothing was written. To add the built-in catalogue to it, run seed-catalogue --add."};
    await(store.seedCatalogToCloud());
    out << "Seeded the built-in catalogue into " << backend->dataDir() << ": "
        << counted(universityRepository().size(), "university", "universities") << " with their courses, "
        << counted(accommodationRepository().size(), "accommodation listing", "accommodation listings")
        << " and " << counted(jobsRepository().size(), "job", "jobs") << ".\n";
}

// The stored files no record names (a failed or killed upload's), one line each, removed unless only
// listed.
int removeUnreferencedFiles(const Settings& settings, bool dryRun, std::ostream& out) {
    if (!QFileInfo::exists(QDir(settings.dataDir()).filePath("velmora.db")))
        return 0;
    auto backend = EmbeddedBackend::openUnchecked(settings);
    auto sweep = [&](SqliteConnection& db) {
        std::vector<UnreferencedFile> files = backend->unreferencedFilesUnchecked(db, QString());
        for (const UnreferencedFile& file : files) {
            if (!dryRun)
                backend->storage().removeUnchecked(db, file.path);
            out << (dryRun ? "Unreferenced " : "Removed ") << file.path << '\n';
        }
        return files.size();
    };
    const std::size_t count = backend->worker().runBlocking(std::move(sweep));
    out << count << (count == 1 ? " unreferenced file" : " unreferenced files")
        << (dryRun ? " found.\n" : " removed.\n");
    return 0;
}

} // namespace

int run(const QStringList& args, const std::function<QByteArray()>& readPassword, std::ostream& out,
        std::ostream& err) {
    try {
        Settings settings = Settings::load();
        QStringList words;
        bool staff = false;
        bool dryRun = false;
        bool add = false;
        std::optional<QString> name;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            if (arg == "--help" || arg == "-h") {
                out << usage;
                return 0;
            }
            if (arg == "--data-dir" || arg == "--name") {
                if (i + 1 >= args.size() || args[i + 1].isEmpty())
                    throw Refusal{arg + " needs a value.", 2};
                const QString value = args[++i];
                if (arg == "--name")
                    name = value;
                else
                    settings.set("data_dir", value);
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
        if (words.isEmpty())
            throw Refusal{QStringLiteral("No command given. See velmora-admin --help."), 2};
        const QString command = words.takeFirst();
        if (dryRun && command != "remove-unreferenced-files")
            throw Refusal{QStringLiteral("--dry-run belongs to remove-unreferenced-files."), 2};
        if (command == "remove-unreferenced-files") {
            if (!words.isEmpty() || staff || name || add)
                throw Refusal{command + " takes no arguments but --dry-run.", 2};
            return removeUnreferencedFiles(settings, dryRun, out);
        }
        static const QStringList withEmail{"create-account", "set-password", "verify", "remove-account"};
        const bool noOperands = command == "list-accounts" || command == "seed-catalogue";
        if (!noOperands && !withEmail.contains(command))
            throw Refusal{"Unknown command " + command + ". See velmora-admin --help.", 2};
        const qsizetype operands = noOperands ? 0 : 1;
        if (words.size() != operands)
            throw Refusal{command + (operands ? " takes one e-mail address." : " takes no arguments."), 2};
        if ((staff || name) && command != "create-account")
            throw Refusal{QStringLiteral("--staff and --name belong to create-account."), 2};
        if (add && command != "seed-catalogue")
            throw Refusal{QStringLiteral("--add belongs to seed-catalogue."), 2};

        if (command == "seed-catalogue") {
            seedCatalogue(settings, add, out);
            return 0;
        }

        const QString databaseFile = QDir(settings.dataDir()).filePath("velmora.db");
        const bool exists = QFileInfo::exists(databaseFile);

        if (command == "list-accounts") {
            if (!exists)
                return 0;
            auto backend = EmbeddedBackend::openUnchecked(settings);
            EmbeddedOwner owner(*backend);
            for (const auto& [account, factors] : owner.accounts())
                out << account.email << '\t' << (account.staff ? "staff" : "student") << '\t'
                    << (account.verified ? "verified" : "not verified") << '\t' << factors
                    << (factors == 1 ? " factor" : " factors") << '\n';
            return 0;
        }

        const QString email = checkedEmail(words.first());
        if (command == "create-account") {
            const QString domain = settings.staffEmailDomain().trimmed().toLower();
            const bool staffAddress = !domain.isEmpty() && email.endsWith(domain);
            if (staffAddress && !staff)
                throw Refusal{email + " is in the staff domain " + domain + ": add --staff."};
            if (!staffAddress && staff)
                throw Refusal{"--staff needs an address in the staff domain " + domain + "."};
            const QString password = passwordFrom(readPassword);
            auto backend = EmbeddedBackend::openUnchecked(settings);
            EmbeddedOwner owner(*backend);
            try {
                owner.createAccount(email, password, staff, name.value_or(QString()));
            } catch (const CloudError& e) {
                if (e.code() == "email-already-in-use")
                    throw Refusal{"An account for " + email + " already exists."};
                throw;
            }
            out << "Created " << (staff ? "staff" : "student") << " account " << email << ".\n";
            return 0;
        }

        if (!exists)
            throw noAccount(email);
        const QString password = command == "set-password" ? passwordFrom(readPassword) : QString();
        auto backend = EmbeddedBackend::openUnchecked(settings);
        EmbeddedOwner owner(*backend);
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
        if (command == "set-password")
            out << "Set the password of " << email << "; its sign-ins have ended.\n";
        else if (command == "verify")
            out << "Marked " << email << " as verified.\n";
        else
            out << "Removed the account " << email << ".\n";
        return 0;
    } catch (const Refusal& refusal) {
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

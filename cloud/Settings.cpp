/*
 * Builds the settings as a flat table of text values and holds the one copy in force for the
 * process. load() starts from defaults() and lays the INI file and then the environment over it,
 * the later source winning. install() and current() exchange whole copies under a mutex, so a
 * reader keeps a consistent set while another thread installs a new one. ScopedSettings swaps a
 * set in and puts the former one back.
 */
#include "Settings.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

namespace cloud {

// load() looks up an environment variable only for keys it already holds, so a key left out here
// can be set from the environment only if the INI file names it.
Settings Settings::defaults() {
    Settings s;
    s.set("data_dir",
          QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("velmora"));
    s.set("backend/offline", "false");
    // The remote backend (RemoteBackend.h); an empty address keeps the embedded one.
    s.set("backend/url", "");
    s.set("backend/connect_timeout", "5");
    s.set("backend/ca_file", "");
    s.set("staff/email_domain", "@velmora.example");
    s.set("staff/main_admin_email", "admin@velmora.example");
    s.set("staff/main_admin_name", "Main Admin");
    s.set("auth/issuer_name", "Velmora");
    s.set("audit/system_actor_email", "system@app.velmora.example");
    s.set("staff/placeholder_email", "team@velmora.example");
    s.set("app/web_url", "https://app.velmora.example");
    s.set("legal/contact_email", "hello@velmora.example");
    s.set("consultations/time_zone", "Europe/London");
    s.set("push/web_vapid_key", "");
    s.set("push/messaging_setup_url", "");
    s.set("catalog/web_search_url", "https://search.example/search?q=");
    s.set("partner/id", "velmora");
    s.set("partner/inventory_base_url", "https://api.amber.example");
    s.set("partner/asset_base_url", "https://assets.amber.example");
    s.set("partner/landing_page_url", "https://amber.example");
    // velmora-server (server/Server.h)
    s.set("server/database", "");
    s.set("server/listen", "127.0.0.1");
    s.set("server/port", "8765");
    s.set("server/download_port", "8766");
    s.set("server/public_url", "");
    s.set("server/tls_certificate", "");
    s.set("server/tls_key", "");
    s.set("server/database_connections", "4");
    return s;
}

namespace {

std::mutex currentMutex;

// Built on first use. The reference is to be used only while currentMutex is held; current()
// copies the value before its lock is released.
Settings& installed() {
    static Settings settings = Settings::defaults();
    return settings;
}

} // namespace

Settings Settings::current() {
    std::lock_guard lock(currentMutex);
    return installed();
}

void Settings::install(const Settings& settings) {
    std::lock_guard lock(currentMutex);
    installed() = settings;
}

ScopedSettings::ScopedSettings(const Settings& settings)
    : previous_(Settings::current()) {
    Settings::install(settings);
}

ScopedSettings::~ScopedSettings() {
    Settings::install(previous_);
}

// "backend/ca_file" becomes VELMORA_BACKEND_CA_FILE. Keys that differ only in "/" against "_"
// would share a variable.
QString Settings::environmentName(const QString& key) {
    return "VELMORA_" + QString(key).replace('/', '_').toUpper();
}

Settings Settings::load() {
    Settings s = defaults();
    const auto environment = QProcessEnvironment::systemEnvironment();
    QString iniFile = environment.value("VELMORA_CONFIG");
    if (iniFile.isEmpty())
        iniFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                      .filePath("velmora.ini");
    if (QFileInfo::exists(iniFile)) {
        QSettings ini(iniFile, QSettings::IniFormat);
        // A leading "General/" (8 characters) is cut, so General/data_dir sets data_dir.
        for (const QString& key : ini.allKeys())
            s.set(key.startsWith("General/") ? key.mid(8) : key, ini.value(key).toString());
    }
    const QStringList keys = s.values_.keys();
    for (const QString& key : keys) {
        const QString name = environmentName(key);
        // contains() lets a variable that is set but empty override with an empty text.
        if (environment.contains(name))
            s.set(key, environment.value(name));
    }
    return s;
}

// " Yes " counts as true; other words, "on" among them, and a missing value count as false.
bool Settings::offline() const {
    const QString v = value("backend/offline").trimmed().toLower();
    return v == "true" || v == "1" || v == "yes";
}

} // namespace cloud

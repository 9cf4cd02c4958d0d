#pragma once

#include <QHash>
#include <QString>

namespace cloud {

// The application's settings: compiled defaults, overridden by an INI file, overridden by environment
// variables. A key "group/name" is read from the INI file's [group] section and from the variable
// VELMORA_GROUP_NAME (upper case, "/" as "_"). The INI file is $VELMORA_CONFIG, else velmora.ini in
// the user's configuration folder. Nothing secret has a built-in value. The keys of the group "server"
// are velmora-server's own: server/database (libpq connection string), server/listen, server/port,
// server/tls_certificate, server/tls_key and server/database_connections (server/Server.h).
class Settings {
public:
    // The defaults alone, without INI file or environment (tests start from here).
    static Settings defaults();
    static Settings load();

    QString value(const QString& key) const { return values_.value(key); }
    void set(const QString& key, const QString& value) { values_.insert(key, value); }

    // The folder of the embedded backend: "data_dir" (VELMORA_DATA_DIR), else the user's data folder.
    QString dataDir() const { return value("data_dir"); }
    // "backend/offline" = true runs without the backend.
    bool offline() const;
    // The server of the remote backend (backend/url, "wss://host:port", or "ws://" for this machine);
    // empty keeps the embedded backend of the data folder. backend/connect_timeout (seconds, default 5)
    // bounds its first connection, and backend/ca_file names PEM authorities trusted besides the
    // system's.
    QString backendUrl() const { return value("backend/url").trimmed(); }
    // The suffix, "@" included, that every staff address ends with.
    QString staffEmailDomain() const { return value("staff/email_domain"); }
    QString mainAdminEmail() const { return value("staff/main_admin_email").trimmed().toLower(); }
    // The main administrator's display name, where staff lists name them before any advisor is loaded.
    QString mainAdminName() const { return value("staff/main_admin_name").trimmed(); }
    // The backend's push messaging set-up page that the runtime services open; empty when there is none.
    QString messagingSetupUrl() const { return value("push/messaging_setup_url").trimmed(); }
    // The service name that authenticator apps show beside a second-factor code.
    QString issuerName() const { return value("auth/issuer_name").trimmed(); }
    // The actor of audit entries made while nobody is signed in (outside the staff domain).
    QString systemActorEmail() const { return value("audit/system_actor_email").trimmed().toLower(); }
    // The consultancy's public contact address, shown on the legal pages.
    QString contactEmail() const { return value("legal/contact_email").trimmed(); }

    // The settings in force for the whole process (the defaults until something installs others;
    // the application store installs its own at construction).
    static Settings current();
    static void install(const Settings& settings);

    static QString environmentName(const QString& key);

private:
    QHash<QString, QString> values_;
};

// Installs settings as the current ones for the lifetime of this object (tests).
class ScopedSettings {
public:
    explicit ScopedSettings(const Settings& settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    Settings previous_;
};

} // namespace cloud

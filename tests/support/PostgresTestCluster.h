#pragma once

#include <QFile>
#include <QString>

#include <stdexcept>

// The PostgreSQL cluster of a test run, started and stopped by the CTest fixture postgres_cluster
// (tests/postgres/TestCluster.cpp). It writes how to reach it (host, port, user, password) to the file
// POSTGRES_TEST_CLUSTER_FILE of the build folder, as a connection string without a database.
namespace PostgresTestCluster {

// Holds the schema, made by the engine: every test database is a copy of it.
inline constexpr char templateDatabase[] = "velmora_template";

inline QString connectionString() {
    QFile file(QStringLiteral(POSTGRES_TEST_CLUSTER_FILE));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The PostgreSQL test cluster is not running: CTest starts it for the tests "
                                 "that require the fixture postgres_cluster (ctest -L postgres).");
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace PostgresTestCluster

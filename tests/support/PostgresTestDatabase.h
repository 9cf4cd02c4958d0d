#pragma once

#include "PostgresTestCluster.h"

#include "cloud/CloudError.h"
#include "cloud/Passwords.h"
#include "postgres/PostgresConnection.h"

#include <gtest/gtest.h>

// A database of one test's own on the test cluster, a copy of the template, dropped when the test ends:
// tests that run at once never meet.
class PostgresTestDatabase {
public:
    PostgresTestDatabase() {
        maintenance_.open();
        maintenance_.command("CREATE DATABASE " + name_.toStdString() + " TEMPLATE " +
                             PostgresTestCluster::templateDatabase);
    }
    ~PostgresTestDatabase() {
        try {
            maintenance_.command("DROP DATABASE IF EXISTS " + name_.toStdString() + " WITH (FORCE)");
        } catch (const cloud::CloudError& error) {
            ADD_FAILURE() << "The test database " << name_.toStdString() << " was not dropped: " << error.what();
        }
    }
    PostgresTestDatabase(const PostgresTestDatabase&) = delete;
    PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

    QString connectionString() const { return cluster_ + QStringLiteral(" dbname=") + name_; }

private:
    const QString cluster_ = PostgresTestCluster::connectionString();
    const QString name_ = QStringLiteral("test_") + cloud::Passwords::randomHex(8);
    postgres::PostgresConnection maintenance_{cluster_ + QStringLiteral(" dbname=postgres")};
};

#pragma once

#include "cloud/Await.h"
#include "cloud/EmbeddedBackend.h"
#include "cloud/Settings.h"

#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh data folder for one test, with settings that point at it.
class TempDataDir {
public:
    TempDataDir() {
        EXPECT_TRUE(dir_.isValid());
        settings_ = cloud::Settings::defaults();
        settings_.set("data_dir", dir_.filePath("data"));
    }

    cloud::Settings& settings() { return settings_; }
    QString path() const { return dir_.filePath("data"); }
    // Without access checks, for tests of the document and file layer.
    std::unique_ptr<cloud::EmbeddedBackend> open() const {
        return cloud::EmbeddedBackend::openUnchecked(settings_);
    }
    // As the application opens it: every call checked against the signed-in account.
    std::unique_ptr<cloud::EmbeddedBackend> openChecked() const {
        return cloud::EmbeddedBackend::open(settings_);
    }

private:
    QTemporaryDir dir_;
    cloud::Settings settings_;
};

using cloud::await;

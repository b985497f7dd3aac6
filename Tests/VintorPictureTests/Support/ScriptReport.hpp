#pragma once

// What the tests of the self-check scripts share: the report's lines go to a
// temporary folder, with fresh counters; the report, the counters, the open
// pictures and the tabs new windows open with are put back afterwards (a
// script that switches a panel's tab would otherwise open later tests'
// windows on it: only the real self-check mode never stores them).

#include "AppTestSupport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vintor::AppTests {

class ScriptReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keptOut = SelfTest::out;
        keptChecks = SelfTest::checks;
        keptFailures = SelfTest::failures;
        keptInspectorTab = Workspaces::inspectorTab();
        keptLayersTab = Workspaces::layersTab();
        SelfTest::out = folder.path().toStdString();
        SelfTest::lines.clear();
        SelfTest::checks = 0;
        SelfTest::failures = 0;
    }
    void TearDown() override {
        closeAllPictures();
        SelfTest::lines.clear();
        SelfTest::out = keptOut;
        SelfTest::checks = keptChecks;
        SelfTest::failures = keptFailures;
        Workspaces::setInspectorTab(keptInspectorTab);
        Workspaces::setLayersTab(keptLayersTab);
    }

    // The report file as written, line by line.
    std::vector<std::string> reportFile() const {
        std::ifstream in(std::filesystem::path(folder.path().toStdString()) / "report.txt");
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);) read.push_back(line);
        return read;
    }

    QTemporaryDir folder;
    std::filesystem::path keptOut;
    int64_t keptChecks = 0, keptFailures = 0;
    int64_t keptInspectorTab = 0, keptLayersTab = 0;
};

// The same for the scripts that export: the export folder remembered for
// Layers to Files is the report's folder meanwhile, and the user's comes back.
class ExportScriptTest : public ScriptReportTest {
protected:
    void SetUp() override {
        ScriptReportTest::SetUp();
        keptFolder = LayerExport::lastFolder();
        LayerExport::setLastFolder(folder.path().toStdString());
    }
    void TearDown() override {
        ScriptReportTest::TearDown();
        LayerExport::setLastFolder(keptFolder);
    }

    std::string keptFolder;
};

} // namespace vintor::AppTests

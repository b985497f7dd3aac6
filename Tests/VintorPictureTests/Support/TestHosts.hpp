#pragma once

// Stand-ins the application's tests share: the user's store moved into a
// temporary folder for a test, and a window for tools that records what the
// tools ask of it.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor::AppTests {

// While it lives, the user's store is a file in a temporary folder and
// self-check mode is off; both are put back when it goes, with the user's
// store chosen again.
class UserStoreSandbox {
public:
    UserStoreSandbox() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config) savedConfig = config;
        savedArguments = SelfCheck::arguments();
        ::setenv("XDG_CONFIG_HOME", folder.path().toUtf8().constData(), 1);
        SelfCheck::setArguments({"vintorcraft-picture"});
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
    }
    ~UserStoreSandbox() {
        if (savedConfig)
            ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        SelfCheck::setArguments(savedArguments);
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
    }
    UserStoreSandbox(const UserStoreSandbox&) = delete;
    UserStoreSandbox& operator=(const UserStoreSandbox&) = delete;

    // Self-check mode as a run starts it, with the settings kept in memory,
    // or off with the user's store again.
    static void selfCheck(bool on) {
        if (on)
            SelfCheck::setArguments({"vintorcraft-picture", "--shot", "/tmp/shots"});
        else
            SelfCheck::setArguments({"vintorcraft-picture"});
        UserDefaults::keepInMemory(on);
    }

    QTemporaryDir folder;

private:
    std::optional<std::string> savedConfig;
    std::vector<std::string> savedArguments;
};

// A window for tools without widgets: a document of one layer, fixed colours,
// one set of selection options and a view, counting what the tools ask.
class TestToolHost : public ToolHost {
public:
    explicit TestToolHost(int64_t width = 32, int64_t height = 32) : doc(width, height) {
        doc.add(std::make_shared<RasterLayer>());
    }
    ~TestToolHost() override { retire(); }

    Document& document() override { return doc; }
    uint32_t foreground() const override { return fore; }
    uint32_t background() const override { return back; }
    void commit(const std::string& title) override { commits.push_back(title); }
    void redrawCanvas() override { ++redraws; }
    void toast(const std::string& message, bool) override { toasts.push_back(message); }
    void pickColour(ToolPoint, bool) override { ++picks; }
    void rebuildOptions() override { ++rebuilds; }
    void refreshPointer() override { ++pointerRefreshes; }
    void runCommand(CommandId command, int64_t tag) override { commands.emplace_back(std::string(command.action), tag); }
    void setForeground(uint32_t colour) override { fore = colour; }
    SelectOptions* sharedSelectOptions() override { return &select; }
    const ViewState* canvasView() const override { return &view; }

    Document doc;
    uint32_t fore = 0xFF000000;
    uint32_t back = 0xFFFFFFFF;
    std::vector<std::string> commits;
    std::vector<std::string> toasts;
    std::vector<std::pair<std::string, int64_t>> commands;
    int redraws = 0;
    int rebuilds = 0;
    int pointerRefreshes = 0;
    int picks = 0;
    SelectOptions select;
    ViewState view;
};

} // namespace vintor::AppTests

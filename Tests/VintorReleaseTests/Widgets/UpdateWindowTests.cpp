// Check for Updates, the daily check and the update window, against a feed
// and installers served on 127.0.0.1 in the release module's test mode.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/UpdateFeed.hpp"
#include "VintorRelease/UpdateInstall.hpp"
#include "VintorRelease/UpdateVerify.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"
#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include "../TestSigner.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace updatewindowtests {

// These names run through the whole fixture: the program is configured as product at version
// running, most tests offer newer, and productID must agree in three places, the signed statement,
// the archive's info.json and the VINTOR_TEST_BUNDLE_ID setting.
const std::string product = "Vintorcraft Picture";
const std::string productID = "com.vintorcraft.picture";
const std::string running = "1.50";
const std::string newer = "2.0";

// Runs the event loop until ready holds, a bounded number of rounds.
bool waitFor(const std::function<bool()>& ready) {
    // The sleeps alone add up to 6 seconds (3000 rounds of 2 ms), and each round may also spend
    // about 5 ms on events. The condition is tested before each round, so one that already holds
    // returns without running any event.
    for (int round = 0; round < 3000 && !ready(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // Asks once more, so a condition met by the last round still counts. The predicate therefore
    // runs at least twice and must have no side effects.
    return ready();
}

// A few more rounds, for what must not happen.
void settle() {
    // At least 100 ms (50 rounds of 2 ms), with no early exit. An unwanted message or dialog has
    // to arrive within that time to be noticed by the checks that follow.
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

using testsigner::base64Of;
using testsigner::readWhole;
using testsigner::Signer;

std::string sha256Of(const std::string& bytes) { return testsigner::sha256Hex(bytes); }

// A ".tar.xz" of one release folder of the product at version.
std::string releaseArchive(const fs::path& file, const std::string& version) {
    // The deleter frees the writer on every way out, including the early return when the file
    // can't be opened.
    std::unique_ptr<archive, int (*)(archive*)> out(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(out.get());
    archive_write_add_filter_xz(out.get());
    // An empty result stands for failure, since a finished archive always has bytes.
    if (archive_write_open_filename(out.get(), file.c_str()) != ARCHIVE_OK) return {};
    // The id and version are what an installed copy is told apart by: the install tests look for
    // the version text in this file to see whether the copy was replaced.
    const std::string info = R"({"id": ")" + productID + R"(", "version": ")" + version + R"("})";
    // Everything lies under one top folder, and each folder comes before what it holds. The data
    // of a folder is empty, so no size is set and nothing is written for it.
    const struct {
        const char* path;
        mode_t type;
        std::string data;
    } members[] = {{"release/", AE_IFDIR, ""},
                   {"release/bin/", AE_IFDIR, ""},
                   {"release/bin/vintorcraft-picture", AE_IFREG, "#!/bin/sh\nexit 0\n"},
                   {"release/info.json", AE_IFREG, info}};
    for (const auto& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path);
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.type == AE_IFDIR ? 0755 : 0755);
        // A tar header carries the length of its file, so the size must be set before the header
        // is written; data beyond the declared size would not be stored.
        if (member.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
        archive_write_header(out.get(), entry);
        if (!member.data.empty()) archive_write_data(out.get(), member.data.data(), member.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the tar and flushes the xz stream. It must come before the file is
    // read back, because the deleter runs after the return value is made, and the hash, size and
    // signature would then be taken from a cut-off file.
    archive_write_close(out.get());
    return readWhole(file);
}

// The titles of the buttons that aren't hidden, in the dialog's order. A disabled button is still
// listed, so tests check isEnabled separately.
std::vector<std::string> titles(const ReleaseDialog& dialog) {
    std::vector<std::string> out;
    for (QPushButton* button : dialog.buttons())
        if (button->isVisibleTo(dialog.window())) out.push_back(button->text().toStdString());
    return out;
}

// The texts of the dialog's visible labels, in order.
std::vector<std::string> labels(const ReleaseDialog& dialog) {
    std::vector<std::string> out;
    // Visibility is asked relative to the window, not the screen, so the labels of a dialog that
    // has already closed can still be read through a kept pointer.
    for (QLabel* label : dialog.window()->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog.window())) out.push_back(label->text().toStdString());
    return out;
}

// The status line: the last label, which is shown only with a text.
QLabel* statusLine(const ReleaseDialog& dialog) {
    // Relies on the order in which the labels were made: a label added to the dialog after the
    // status line would be taken for it. Hidden labels are included, so the line is found before
    // it has a text.
    const QList<QLabel*> all = dialog.window()->findChildren<QLabel*>();
    return all.isEmpty() ? nullptr : all.back();
}

// Null when the dialog has no progress bar; a hidden bar is returned too.
QProgressBar* progressBar(const ReleaseDialog& dialog) { return dialog.window()->findChild<QProgressBar*>(); }

// Gives each test its own folder, server and signing key, and points the release module at them.
// The module keeps its hooks and settings in static members that outlive a test, so SetUp keeps
// the old values where there are any and TearDown puts them back. Message dialogs are answered by
// a hook that notes their heading in asked, while finished counts ended checks; tests wait on
// finished and then look at asked and at the dialogs shown.
class UpdateWindow : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X's in place with the name it made.
        char pattern[] = "/tmp/vintor-update-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        server = TestServer::start();
        ASSERT_NE(server, nullptr);
        ASSERT_NE(signer.key, nullptr);
        configure(true);
        ReleaseSettings::testUse((dir / "release.json").string());
        ReleaseApp::setTest("VINTOR_TEST_FEED", server->url("feed.json"));
        ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "downloads").string());
        // The public half of the key that feedFor signs with; a feed signed by another key would
        // not match it.
        ReleaseApp::setTest("VINTOR_TEST_SIGNER", signer.publicBase64());
        ReleaseApp::setTest("VINTOR_TEST_BUNDLE_ID", productID);
        // Answers a message at once, so no test blocks on a dialog waiting for a user. The hook
        // holds this fixture's address and must be cleared before the fixture is gone.
        ReleaseDialog::testAnswer = [this](const std::string& heading) {
            asked.push_back(heading);
            return 0;
        };
        Updates::checkFinished = [this] { ++finished; };
        keptSaveNote = Updates::saveNote;
        // This sentence ends the status shown when a download is ready, where a test compares the
        // full text.
        Updates::saveNote = "You're asked to save any unsaved pictures first.";
        keptCloseApp = Updates::closeApp;
        keptTarget = Updates::installTarget;
    }
    void TearDown() override {
        while (!ReleaseDialog::shown().empty()) ReleaseDialog::shown().front()->close();
        // Lets work still queued by the closed dialogs run while the hooks, the server and this
        // fixture are all in place; the lines below take them away.
        settle();
        ReleaseDialog::testAnswer = nullptr;
        Updates::checkFinished = nullptr;
        Updates::saveNote = keptSaveNote;
        Updates::closeApp = keptCloseApp;
        Updates::installTarget = keptTarget;
        ReleaseApp::clearTests();
        ReleaseSettings::testEnd();
        server->stop();
        // Back to a program without a product name, which the daily check refuses to run for.
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        // With an error code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Test mode makes the module use the addresses and folders given through setTest. The daily
    // check needs testMode false, because it doesn't run in test mode.
    void configure(bool testMode) {
        // Outside test mode the feed address is refused at once, so nothing leaves this machine.
        ReleaseApp::configure(product, running, productID, "http://127.0.0.1:1/feed.json", (dir / "data").string(),
                              testMode);
    }

    // A feed entry for installer bytes served under name, signed by signer.
    nlohmann::json feedFor(const std::string& version, const std::string& name, const std::string& bytes) {
        // Hash, size and signature describe the bytes passed in, not what the server holds. The
        // installer must be served separately with server->set, which lets a test serve different
        // bytes under a valid signature.
        const std::string sha = sha256Of(bytes);
        const auto size = static_cast<std::int64_t>(bytes.size());
        return {{"app", product},
                {"version", version},
                {"released", "2026-11-26"},
                {"installer",
                 {{"url", server->url(name)},
                  {"sha256", sha},
                  {"size", size},
                  {"signature", signer.sign(*Updates::statement(productID, version, size, sha))}}},
                {"notes", {"Faster brushes.", "A new palette."}}};
    }
    void serveFeed(const nlohmann::json& feed) { server->set("feed.json", feed.dump()); }
    // Takes the feed through the same text form and parser as a fetched one, but without a fetch,
    // so a test can open the update window directly with Updates::show.
    UpdateInfo entryOf(const nlohmann::json& feed) { return Updates::parse(feed.dump()); }

    // The one dialog on screen.
    std::shared_ptr<ReleaseDialog> onlyShown() const {
        // Null both when no dialog is shown and when there are several, so a null check catches a
        // leftover dialog as well as a missing one.
        return ReleaseDialog::shown().size() == 1 ? ReleaseDialog::shown().front() : nullptr;
    }

    fs::path dir;
    std::shared_ptr<TestServer> server;
    // Made anew for each test along with the fixture, so no signature from one test fits another.
    Signer signer;
    std::vector<std::string> asked;
    // Tests wait for exactly 1; a loop that runs several checks must set it back to 0 before each.
    int finished = 0;
    std::string keptSaveNote;
    // Holds the module's own way of closing the program while a test puts in one that answers by
    // calling done with true (closed) or false (still open).
    std::function<void(std::function<void(bool)>)> keptCloseApp;
    std::function<std::optional<std::string>()> keptTarget;
};

TEST_F(UpdateWindow, CheckNowAnswersEveryWayTheFeedCanGo) {
    struct Case {
        const char* what;
        std::optional<std::string> version;  // none: nothing is published
        std::string minGlibc;
        std::string heading;
        bool stored;  // the time of the check is kept
    };
    // Each row ends in one message and no update window. With "no feed", for example, the heading
    // is "Couldn't check for updates" and the last check stays at distantPast, so the final
    // comparison is false, as stored says. A version too new for this system still counts as a
    // completed check and stores its time.
    const Case cases[] = {
        {"same version", running, "2.17", product + " is up to date", true},
        {"older version", "1.49.9", "2.17", product + " is up to date", true},
        {"no feed", std::nullopt, "2.17", "Couldn't check for updates", false},
        {"newer system", newer, "99.0", product + " " + newer + " needs a newer system", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts every row from "never checked"; otherwise the time stored by the row before would
        // hide a check that stores nothing.
        ReleaseSettings::setLastCheck(ReleaseSettings::distantPast);
        asked.clear();
        finished = 0;
        if (c.version) {
            nlohmann::json feed = feedFor(*c.version, "a.tar.xz", "bytes");
            // 99.0 asks for a newer C library than the system has, so the newer version is
            // announced but not offered.
            feed["minGlibc"] = c.minGlibc;
            serveFeed(feed);
        } else {
            server->set("feed.json", std::nullopt);
        }
        Updates::checkNow();
        // Read with no event run in between: checkNow must have put its dialog up before it
        // returns.
        const std::shared_ptr<ReleaseDialog> checking = onlyShown();
        ASSERT_NE(checking, nullptr);
        EXPECT_EQ(checking->heading(), "Checking for updates…");
        EXPECT_EQ(titles(*checking), std::vector<std::string>{"Cancel"});
        ASSERT_NE(progressBar(*checking), nullptr);
        // QProgressBar shows a busy indicator when its minimum and maximum are both 0.
        EXPECT_EQ(progressBar(*checking)->maximum(), 0) << "it moves without a known end";

        ASSERT_TRUE(waitFor([&] { return finished == 1; }));
        EXPECT_EQ(asked, std::vector<std::string>{c.heading});
        EXPECT_TRUE(ReleaseDialog::shown().empty()) << "the checking dialog closed and no update window opened";
        EXPECT_EQ(ReleaseSettings::lastCheck() != ReleaseSettings::distantPast, c.stored);
    }
}

TEST_F(UpdateWindow, CheckNowOffersANewerVersionEvenASkippedOneWithoutSkip) {
    // A skipped version is held back from automatic offers at most: a check the user asks for
    // shows it again, and without a button to skip it.
    ReleaseSettings::setSkipped(newer);
    serveFeed(feedFor(newer, "a.tar.xz", "bytes"));
    Updates::checkNow();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    // An offer opens the update window, which isn't a message, so the answering hook is never
    // called.
    EXPECT_TRUE(asked.empty());
    const std::shared_ptr<ReleaseDialog> window = onlyShown();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->heading(), product + " " + newer + " is available");
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Install Update", "Later"}));
}

TEST_F(UpdateWindow, CancelEndsTheCheckWithoutAnyMessage) {
    // The feed never comes: only Cancel ends the fetch.
    serveFeed(feedFor(newer, "a.tar.xz", "bytes"));
    TestServer::Answer hold;
    // No byte is sent and the connection stays open, so the fetch can neither succeed nor fail by
    // itself.
    hold.stopAfter = 0;
    hold.holdOpen = true;
    server->answer("feed.json", hold);
    Updates::checkNow();
    const std::shared_ptr<ReleaseDialog> checking = onlyShown();
    ASSERT_NE(checking, nullptr);
    checking->buttons()[0]->click();
    // The dialog goes with the click itself, before the fetch has ended; checkFinished still comes
    // afterwards, once, and the wait below is for that.
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    settle();
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(ReleaseDialog::shown().empty());
}

TEST_F(UpdateWindow, APackageManagersCopyIsToldWhereItsUpdatesComeFrom) {
    // Marks the program as a package manager's copy. The answer needs no network, so the heading
    // is already in asked when checkNow returns, without a wait.
    ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
    serveFeed(feedFor(newer, "a.tar.xz", "bytes"));
    Updates::checkNow();
    EXPECT_EQ(asked, std::vector<std::string>{product});
    EXPECT_TRUE(ReleaseDialog::shown().empty()) << "nothing is fetched";
}

TEST_F(UpdateWindow, TheDailyCheckRunsOnlyForACopyThatUpdatesItselfWhenDue) {
    using namespace std::chrono;
    // Cut to whole seconds, because the loop compares the stored time with this one for equality.
    const auto now = floor<seconds>(system_clock::now());
    struct Case {
        const char* what;
        bool testMode;
        bool store;
        bool autoCheck;
        ReleaseSettings::Date last;
        bool scheduled;
    };
    // The last row is the one where nothing stands in the way. Each row before it has at least one
    // reason to refuse, and "checked an hour ago" differs from it in the time alone.
    const Case cases[] = {
        {"in test mode", true, false, true, ReleaseSettings::distantPast, false},
        {"a package manager's copy", true, true, true, ReleaseSettings::distantPast, false},
        {"switched off", false, false, false, ReleaseSettings::distantPast, false},
        {"checked an hour ago", false, false, true, now - hours(1), false},
        {"never checked", false, false, true, ReleaseSettings::distantPast, true},
    };
    for (const Case& c : cases) {
        configure(c.testMode);
        // An empty optional takes the setting away again, so the package manager's row doesn't
        // carry over into the next ones.
        ReleaseApp::setTest("VINTOR_TEST_STORE", c.store ? std::optional<std::string>("1") : std::nullopt);
        ReleaseSettings::testUse((dir / "release.json").string());
        ReleaseSettings::setAutoCheck(c.autoCheck);
        ReleaseSettings::setLastCheck(c.last);
        // No wait: the fetch is refused at once (not test mode, not https), within this test.
        EXPECT_EQ(Updates::startDailyCheck(0), c.scheduled) << c.what;
        // Gives the refused fetch time to report back before the stored time is compared.
        settle();
        EXPECT_EQ(ReleaseSettings::lastCheck(), c.last) << "a failed fetch stores nothing";
    }
    // A program that never named its product (any test program) checks for nothing.
    ReleaseApp::configure("", "", "", "https://example.invalid/feed.json", (dir / "data").string(), false);
    // The check is switched on and due, and the address is https outside test mode, which leaves
    // the missing product name as the reason to refuse.
    ReleaseSettings::setAutoCheck(true);
    ReleaseSettings::setLastCheck(ReleaseSettings::distantPast);
    EXPECT_FALSE(Updates::startDailyCheck(0)) << "unconfigured";
}

TEST_F(UpdateWindow, TheWindowShowsTwelveNotesAtMostAndNoHeadingWithoutThem) {
    struct Case {
        std::size_t notes;
        bool manual;
        std::size_t bullets;
        std::vector<std::string> buttons;
    };
    // 13 notes are one over the limit, so 12 bullets appear and "Note 13" does not. With no notes
    // the "What's new" heading goes too. The second row is a check the user asked for, which has
    // no skip button.
    const Case cases[] = {
        {13, false, 12, {"Install Update", "Later", "Skip This Version"}},
        {0, true, 0, {"Install Update", "Later"}},
    };
    for (const Case& c : cases) {
        // The installer is never served here; its 3 MiB count only through the size in the feed,
        // which the window shows as the download size.
        nlohmann::json feed = feedFor(newer, "a.tar.xz", std::string(3 * 1024 * 1024, 'x'));
        feed["notes"] = nlohmann::json::array();
        for (std::size_t i = 0; i < c.notes; ++i) feed["notes"].push_back("Note " + std::to_string(i + 1));
        const std::shared_ptr<ReleaseDialog> window = Updates::show(entryOf(feed), c.manual);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->heading(), product + " " + newer + " is available");
        EXPECT_EQ(window->window()->windowTitle(), "Update available");
        EXPECT_EQ(titles(*window), c.buttons);
        const std::vector<std::string> texts = window->allTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(),
                             "You have " + running + ". The update is a " + Updates::mb(3 * 1024 * 1024) + " download."),
                  1);
        // rfind with position 0 tests whether the text starts with the bullet, without searching
        // further.
        const auto bullets = std::count_if(texts.begin(), texts.end(),
                                           [](const std::string& t) { return t.rfind("•  Note ", 0) == 0; });
        EXPECT_EQ(static_cast<std::size_t>(bullets), c.bullets);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "What's new"), c.notes ? 1 : 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "•  Note 13"), 0);
        // Offered: no status and no progress yet.
        EXPECT_FALSE(statusLine(*window)->isVisibleTo(window->window()));
        EXPECT_FALSE(progressBar(*window)->isVisibleTo(window->window()));
        window->close();
    }
}

TEST_F(UpdateWindow, SkipRemembersTheVersionAndLaterNothing) {
    const UpdateInfo info = entryOf(feedFor(newer, "a.tar.xz", "bytes"));
    std::shared_ptr<ReleaseDialog> window = Updates::show(info, false);
    // Buttons keep the order Install Update, Later, Skip This Version, so 1 is Later and 2 is
    // Skip.
    window->buttons()[1]->click();
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    EXPECT_EQ(ReleaseSettings::skipped(), std::nullopt);
    // The first window closed with its click, so Skip needs a fresh one.
    window = Updates::show(info, false);
    window->buttons()[2]->click();
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    EXPECT_EQ(ReleaseSettings::skipped(), std::optional<std::string>(newer));
}

TEST_F(UpdateWindow, AChangedDownloadSaysSoAndTryAgainStartsFromNothing) {
    const std::string bytes(600 * 1024, 'a');
    const UpdateInfo info = entryOf(feedFor(newer, "update.tar.xz", bytes));
    std::string changed = bytes;
    // One byte in the middle changes (index 307200 of 614400) while the length stays the same, so
    // the size check can't catch it and the checksum has to.
    changed[changed.size() / 2] = 'b';
    server->set("update.tar.xz", changed);

    const std::shared_ptr<ReleaseDialog> window = Updates::show(info, false);
    // The same button object serves as Install Update, Try Again and Install and Restart, so this
    // pointer stays good while its text changes.
    QPushButton* install = window->buttons()[0];
    install->click();
    // Downloading.
    EXPECT_FALSE(install->isEnabled());
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Install Update", "Cancel"}));
    EXPECT_EQ(statusLine(*window)->text(), "Downloading…");
    EXPECT_TRUE(progressBar(*window)->isVisibleTo(window->window()));
    // The bar counts bytes, here up to 614400.
    EXPECT_EQ(progressBar(*window)->maximum(), static_cast<int>(bytes.size()));

    ASSERT_TRUE(waitFor([&] { return install->text() == "Try Again"; }));
    EXPECT_EQ(statusLine(*window)->text().toStdString(),
              "The download was damaged or changed on the way (its checksum doesn't match), so it wasn't installed.");
    EXPECT_TRUE(statusLine(*window)->isVisibleTo(window->window()));
    EXPECT_FALSE(progressBar(*window)->isVisibleTo(window->window()));
    EXPECT_TRUE(install->isEnabled());
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Try Again", "Later"}));
    EXPECT_FALSE(fs::exists(dir / "downloads" / "update.tar.xz"));

    server->set("update.tar.xz", bytes);
    // The right bytes are served now, and the retry must start at 0 without anything kept from the
    // damaged download.
    install->click();
    EXPECT_EQ(progressBar(*window)->value(), 0);
    EXPECT_EQ(statusLine(*window)->text(), "Downloading…");
    // Waits past both forms of the text, the bare one and the one followed by amounts. These bytes
    // match the checksum but are no archive, so what the window says next is left open and just
    // the full bar is checked.
    ASSERT_TRUE(waitFor([&] { return statusLine(*window)->text() != "Downloading…" &&
                                     !statusLine(*window)->text().startsWith("Downloading… "); }));
    EXPECT_EQ(progressBar(*window)->value(), progressBar(*window)->maximum()) << "the last byte is always shown";
}

TEST_F(UpdateWindow, CancelDuringADownloadClosesWithoutSayingCancelled) {
    const std::string bytes(2 * 1024 * 1024, 'a');
    const UpdateInfo info = entryOf(feedFor(newer, "update.tar.xz", bytes));
    server->set("update.tar.xz", bytes);
    TestServer::Answer stall;
    // The stall comes after 300 KiB of 2 MiB, past the first progress step but far from the end,
    // so the download is surely still running when Cancel is clicked.
    stall.stopAfter = 300 * 1024;
    stall.holdOpen = true;
    server->answer("update.tar.xz", stall);

    const std::shared_ptr<ReleaseDialog> window = Updates::show(info, true);
    window->buttons()[0]->click();
    // The first 256 KiB are shown before the server stalls.
    ASSERT_TRUE(waitFor([&] { return statusLine(*window)->text().startsWith("Downloading… "); }));
    // The expected text is built from the bar's own value, which ties the two displays together
    // without fixing how many bytes have arrived.
    EXPECT_EQ(statusLine(*window)->text().toStdString(),
              "Downloading… " + Updates::mb(progressBar(*window)->value()) + " of " + Updates::mb(info.size));
    // The second button, called Later before, reads Cancel during a download; its position stays
    // 1, which is also the result checked below.
    window->buttons()[1]->click();
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    EXPECT_EQ(window->result(), 1);
    // The partial file is removed after the window has closed, once the transfer has stopped, so
    // its removal has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !fs::exists(dir / "downloads" / "update.tar.xz.part"); }));
    settle();
    for (const std::string& text : labels(*window)) EXPECT_EQ(text.find("Cancelled"), std::string::npos) << text;
}

TEST_F(UpdateWindow, ACheckedDownloadIsReadyAndAKeptPictureLeavesItReady) {
    const std::string bytes = releaseArchive(dir / "made.tar.xz", newer);
    ASSERT_FALSE(bytes.empty());
    const UpdateInfo info = entryOf(feedFor(newer, "Vintorcraft Picture 2.0.tar.xz", bytes));
    server->set("Vintorcraft Picture 2.0.tar.xz", bytes);

    const std::shared_ptr<ReleaseDialog> window = Updates::show(info, false);
    QPushButton* install = window->buttons()[0];
    install->click();
    ASSERT_TRUE(waitFor([&] { return install->text() == "Install and Restart"; })) << statusLine(*window)->text().toStdString();
    EXPECT_EQ(statusLine(*window)->text().toStdString(),
              "Downloaded and checked. " + product + " closes, installs " + newer +
                  " and opens again. You're asked to save any unsaved pictures first.");
    EXPECT_TRUE(install->isEnabled());
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Install and Restart", "Later"}));
    EXPECT_FALSE(progressBar(*window)->isVisibleTo(window->window()));

    // A copy of its own to install over; the user keeps a picture open.
    const fs::path copy = dir / "installed" / "Vintorcraft Picture";
    // The copy has the same layout as the archive's release folder, a bin folder with the program
    // and an info.json, but states the running version.
    fs::create_directories(copy / "bin");
    std::ofstream(copy / "bin" / "vintorcraft-picture") << "#!/bin/sh\n";
    std::ofstream(copy / "info.json") << R"({"id": ")" + productID + R"(", "version": ")" + running + R"("})";
    // The path is captured by value because the hook stays in place until TearDown, after this
    // test's local variables are gone.
    Updates::installTarget = [copy] { return std::optional<std::string>(copy.string()); };
    int asks = 0;
    // Refuses to close, as when the user keeps a picture open. It refers to the local asks, and is
    // replaced below before that variable goes out of scope.
    Updates::closeApp = [&asks](std::function<void(bool)> done) {
        ++asks;
        done(false);
    };
    install->click();
    ASSERT_TRUE(waitFor([&] { return install->isEnabled(); }));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(statusLine(*window)->text().toStdString(),
              product + " is still open, so the update wasn't installed. It's ready whenever you choose Install and "
                        "Restart.");
    EXPECT_EQ(install->text(), "Install and Restart");
    EXPECT_EQ(readWhole(copy / "info.json").find(newer), std::string::npos) << "the old copy stays";

    // All pictures closed: the new version takes the copy's place (test mode starts nothing).
    const QString kept = statusLine(*window)->text();
    // From here the close succeeds, and the same window goes on with the file it has already
    // downloaded and checked.
    Updates::closeApp = [](std::function<void(bool)> done) { done(true); };
    install->click();
    // Waits on the copy's own info.json, because a successful install changes neither the status
    // text nor the button's disabled state.
    ASSERT_TRUE(waitFor([&] { return readWhole(copy / "info.json").find(newer) != std::string::npos; }));
    settle();
    EXPECT_FALSE(install->isEnabled());
    EXPECT_EQ(statusLine(*window)->text(), kept) << "the application quits from here";
    window->close();
}

TEST_F(UpdateWindow, AnInstallThatCannotHappenSaysWhyAndOffersOnlyLater) {
    const std::string bytes = releaseArchive(dir / "made.tar.xz", newer);
    const UpdateInfo info = entryOf(feedFor(newer, "Vintorcraft Picture 2.0.tar.xz", bytes));
    server->set("Vintorcraft Picture 2.0.tar.xz", bytes);
    const std::string downloaded = (dir / "downloads" / "Vintorcraft Picture 2.0.tar.xz").string();
    // A copy in a folder nobody may write to, root included.
    const fs::path parent = dir / "locked";
    const fs::path copy = parent / "Vintorcraft Picture";
    fs::create_directories(copy / "bin");
    std::ofstream(copy / "bin" / "vintorcraft-picture") << "#!/bin/sh\n";
    std::ofstream(copy / "info.json") << R"({"id": ")" + productID + R"(", "version": ")" + running + R"("})";
    // Closing always succeeds in this test, so a failure can come from the place to install to and
    // not from an open picture.
    Updates::closeApp = [](std::function<void(bool)> done) { done(true); };
    // A copy in a folder it cannot write, and one without a release folder (as after make install).
    for (const std::optional<std::string>& target : {std::optional<std::string>(copy.string()), std::optional<std::string>()}) {
        SCOPED_TRACE(target.value_or("no release folder"));
        // Holds its own copy of target, so the hook doesn't depend on the loop's list, which is
        // gone before TearDown.
        Updates::installTarget = [target] { return target; };
        const std::shared_ptr<ReleaseDialog> window = Updates::show(info, true);
        QPushButton* install = window->buttons()[0];
        install->click();
        ASSERT_TRUE(waitFor([&] { return install->text() == "Install and Restart"; }));
        // Locked only now, after the download is ready. Replacing the copy means changing entries
        // in its parent folder, which is why the parent is locked and not the copy.
        fs::permissions(parent, fs::perms(0555));
        install->click();
        // The outcome is kept in a variable so that the permissions are given back before the
        // assertion can leave the test; otherwise TearDown could not remove the folder.
        const bool said = waitFor([&] { return statusLine(*window)->text().contains("can't replace itself"); });
        fs::permissions(parent, fs::perms(0755));
        ASSERT_TRUE(said) << statusLine(*window)->text().toStdString();
        // Without a release folder the message is built from an empty path. In both rounds it
        // names the downloaded file, so the user can still install it by hand.
        EXPECT_EQ(statusLine(*window)->text().toStdString(), Updates::keepMessage(target.value_or(""), downloaded));
        EXPECT_FALSE(install->isEnabled());
        EXPECT_EQ(titles(*window), (std::vector<std::string>{"Install and Restart", "Later"}));
        // The old version is still in place, so the failed attempt left the copy as it was.
        EXPECT_NE(readWhole(copy / "info.json").find(running), std::string::npos);
        window->close();
    }
}

} // namespace updatewindowtests

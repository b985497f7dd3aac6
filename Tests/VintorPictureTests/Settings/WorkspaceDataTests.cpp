// The workspace model and store, without windows: the store's hooks record
// what would reach the windows and the user.
#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// The settings these tests write, cleared before and after a test. A test that stores under
// another key has to add it here, or the value is left behind for later tests.
const char* const wsDataKeys[] = {"workspaces", "workspaces.damaged", "workspace", "inspector.tab", "layers.tab",
                                  "view.rulers"};

// Replaces the hooks of Workspaces with recorders, so a test can see what would have been applied,
// shown or asked. The hooks and arguments are global and are saved and put back around a test.
// Tests steer the outcome through front and answerDelete.
class WorkspaceData : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the hooks are replaced, or TearDown would put the recorders back in
        // place of the originals.
        savedHooks = Workspaces::hooks;
        savedArguments = SelfCheck::arguments();
        clearKeys();
        Workspaces::hooks = {};
        Workspaces::hooks.applyToWindows = [this](const CardTabs& t) { applied.push_back(t); };
        Workspaces::hooks.frontTabs = [this] { return front; };
        // The return value says whether there was a window to show the message in. False is what
        // makes the caller turn to the tell hook.
        Workspaces::hooks.toastFront = [this](const std::string& m) {
            if (front) toasts.push_back(m);
            return front.has_value();
        };
        Workspaces::hooks.tell = [this](const std::string& m) { alerts.push_back(m); };
        // Question and explanation are joined into one string, so a test can compare both at once.
        Workspaces::hooks.confirm = [this](const std::string& q, const std::string& informative) {
            questions.push_back(q + " / " + informative);
            return answerDelete;
        };
    }
    // Leaves self-check mode before clearing the keys, so that the clearing reaches the ordinary
    // store even when a test stopped before its own restoring lines.
    void TearDown() override {
        SelfCheck::setArguments(savedArguments);
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
        clearKeys();
        // The recorders hold a pointer to this fixture, which is destroyed after the test, so they
        // must not stay installed.
        Workspaces::hooks = savedHooks;
    }
    static void clearKeys() {
        for (const char* key : wsDataKeys) UserDefaults::standard().remove(key);
    }
    static UserDefaults& store() { return UserDefaults::standard(); }
    // Writes the stored text directly, past the encoding in setMine, which lets a test plant text
    // that a normal save would not produce.
    static void storeText(const std::string& text) { store().set("workspaces", JSON::string(text)); }
    static std::vector<std::string> names(const std::vector<Workspace>& list) {
        std::vector<std::string> out;
        for (const Workspace& w : list) out.push_back(w.name);
        return out;
    }

    // The tabs the front window shows; empty stands for no window being open.
    std::optional<CardTabs> front;
    bool answerDelete = true;
    // Gets one entry per application to the windows, so its size also shows that nothing was
    // applied, or that it happened once. Tests clear it after their preparing calls.
    std::vector<CardTabs> applied;
    std::vector<std::string> toasts, alerts, questions;
    Workspaces::Hooks savedHooks;
    std::vector<std::string> savedArguments;
};

} // namespace

// The members of a workspace are its name, the inspector tab, the layers tab and whether rulers
// show. With no name stored the current one is Essentials, which cannot be deleted because it is
// built in.
TEST_F(WorkspaceData, WithNothingStoredTheFourBuiltInsAndEssentialsCurrent) {
    const std::vector<Workspace> expected = {{"Essentials", 0, 0, true},
                                             {"Photography", 4, 0, true},
                                             {"Painting", 1, 0, false},
                                             {"Graphic and Web", 0, 3, true}};
    EXPECT_EQ(Workspaces::builtIn(), expected);
    EXPECT_EQ(Workspaces::all(), expected);
    EXPECT_TRUE(Workspaces::mine().empty());
    EXPECT_EQ(Workspaces::current(), "Essentials");
    EXPECT_FALSE(Workspaces::canDelete());
    EXPECT_EQ(Workspaces::suggestedName(), "Workspace 1");
}

// Compares the exact text, so member order and spacing are fixed. Tabs out of range, here -1 and
// 9, are stored as they are, and an unknown member is skipped when reading.
TEST_F(WorkspaceData, StoredFormIsCompactInMemberOrderAndReadsBackInAnyOrder) {
    const std::vector<Workspace> list = {{"Mine", 3, 2, false}, {"Other \u201Cquoted\u201D", -1, 9, true}};
    Workspaces::setMine(list);
    EXPECT_EQ(store().string("workspaces"),
              "[{\"name\":\"Mine\",\"top\":3,\"lower\":2,\"rulers\":false},"
              "{\"name\":\"Other \u201Cquoted\u201D\",\"top\":-1,\"lower\":9,\"rulers\":true}]");
    EXPECT_EQ(Workspaces::mine(), list);
    storeText("[{\"rulers\":true,\"extra\":[1,2],\"lower\":4,\"top\":1,\"name\":\"Back\"}]");
    EXPECT_EQ(Workspaces::mine(), (std::vector<Workspace>{{"Back", 1, 4, true}}));
}

// Reading is all or nothing: one bad element discards the good ones beside it as well. The
// built-in workspaces remain, and the stored text stays untouched so that a later save can still
// set it aside.
TEST_F(WorkspaceData, UnreadableTextGivesNoUserWorkspaces) {
    const char* const cases[] = {
        "not json",
        "{\"name\":\"A\",\"top\":0,\"lower\":0,\"rulers\":true}", // not an array
        "[{\"name\":\"A\",\"top\":0,\"lower\":0}]",                   // lacks rulers
        "[{\"name\":\"A\",\"top\":0,\"lower\":0,\"rulers\":1}]",      // rulers not a boolean
        "[{\"name\":\"A\",\"top\":\"0\",\"lower\":0,\"rulers\":true}]", // top not a number
        "[{\"name\":\"A\",\"top\":0.5,\"lower\":0,\"rulers\":true}]", // top not whole
        "[{\"name\":7,\"top\":0,\"lower\":0,\"rulers\":true}]",       // name not a string
        "[{\"name\":\"A\",\"top\":0,\"lower\":0,\"rulers\":true}, 3]", // one good, one not
        "[{\"NAME\":\"A\",\"top\":0,\"lower\":0,\"rulers\":true}]",   // members are named exactly
    };
    for (const char* text : cases) {
        storeText(text);
        EXPECT_TRUE(Workspaces::mine().empty()) << text;
        EXPECT_EQ(Workspaces::all().size(), 4u) << text;
        // Reading writes nothing back.
        EXPECT_EQ(store().string("workspaces"), text);
        EXPECT_FALSE(store().object("workspaces.damaged")) << text;
    }
}

TEST_F(WorkspaceData, HostileTextIsBoundedAndNeverCrashes) {
    // Deep nesting, too many elements, and text past the size limit.
    std::string deep(100000, '[');
    std::string many = "[";
    // Goes one past the limit, and the elements are valid by themselves, so only their number can
    // be the cause of the refusal.
    for (int i = 0; i < Workspaces::maxWorkspaces + 1; ++i)
        many += (i ? "," : "") + std::string("{\"name\":\"w\",\"top\":0,\"lower\":0,\"rulers\":true}");
    many += "]";
    // The name alone is as long as the size limit, so the brackets and other members push the text
    // over it.
    std::string huge = "[{\"name\":\"" + std::string(size_t(Workspaces::maxStoredBytes), 'x') +
                       "\",\"top\":0,\"lower\":0,\"rulers\":true}]";
    for (const std::string& text : {deep, many, huge}) {
        // Asks decode directly, since an empty list from mine could also mean an empty but
        // readable array.
        EXPECT_FALSE(Workspaces::decode(text).has_value()) << text.size();
        storeText(text);
        EXPECT_TRUE(Workspaces::mine().empty());
    }
    // Numbers at the edges of the stored integers are kept and clamped when used.
    storeText("[{\"name\":\"Far\",\"top\":-8999999999999999,\"lower\":8999999999999999,\"rulers\":true}]");
    ASSERT_EQ(Workspaces::mine().size(), 1u);
    Workspaces::choose("Far");
    ASSERT_EQ(applied.size(), 1u);
    // Both tabs are clamped to 0 to 4 on use, so the large negative number becomes 0 and the large
    // positive one 4.
    EXPECT_EQ(applied[0], (CardTabs{0, 4}));
}

// Follows one damaged text through reading, saving and later damage. Only a save sets text aside,
// and an existing copy is kept, because the first one is the likeliest to hold the user's own
// workspaces.
TEST_F(WorkspaceData, DamagedTextIsKeptAsideOnceBeforeASaveWritesOverIt) {
    const std::string first = "[{\"name\":\"Kept\",\"top\":1,\"lower\":2}]";
    storeText(first);
    EXPECT_TRUE(Workspaces::mine().empty());
    EXPECT_FALSE(store().object("workspaces.damaged")) << "reading alone sets nothing aside";

    EXPECT_EQ(Workspaces::add("New", CardTabs{2, 1}), std::nullopt);
    EXPECT_EQ(store().string("workspaces.damaged"), first);
    EXPECT_EQ(Workspaces::mine(), (std::vector<Workspace>{{"New", 2, 1, true}}));

    // A later damage does not replace the first copy.
    storeText("[1]");
    // Removing an unknown name still saves the list, which makes it a simple way to force a write:
    // the text becomes an empty array.
    Workspaces::remove("Nothing");
    EXPECT_EQ(store().string("workspaces.damaged"), first);
    EXPECT_EQ(store().string("workspaces"), "[]");

    // A value of another kind cannot be read either, and is kept as it was.
    store().remove("workspaces.damaged");
    // The copy keeps the kind of the value, so the number comes back as the number 12 and not as
    // text.
    store().set("workspaces", JSON::integer(12));
    EXPECT_TRUE(Workspaces::mine().empty());
    Workspaces::remove("Nothing");
    EXPECT_EQ(store().integer("workspaces.damaged"), 12);

    // Readable text is never set aside.
    store().remove("workspaces.damaged");
    Workspaces::setMine({{"A", 0, 0, true}});
    // The second save writes over the text of the first. Being readable, that text must not be
    // copied even though its workspace is lost.
    Workspaces::setMine({});
    EXPECT_FALSE(store().object("workspaces.damaged"));
}

// Space, tab and the ideographic space count as blank. Reading drops entries with such names but
// does not trim the others, unlike add, so the spaces around the second name survive.
TEST_F(WorkspaceData, BlankNamesAreNeitherListedNorChosen) {
    storeText("[{\"name\":\" \\t\u3000\",\"top\":4,\"lower\":0,\"rulers\":true},"
              "{\"name\":\" Spaced \",\"top\":1,\"lower\":1,\"rulers\":true},"
              "{\"name\":\"\\n\",\"top\":1,\"lower\":1,\"rulers\":true}]");
    // Kept names are the stored ones; a line break is no blank.
    EXPECT_EQ(names(Workspaces::mine()), (std::vector<std::string>{" Spaced ", "\n"}));
    // This is exactly the name stored above, so the refusal comes from its being blank and not
    // from a failed match.
    Workspaces::choose(" \t\u3000");
    EXPECT_TRUE(applied.empty());
}

// The result of add has three forms: no value for success, an empty string for a blank name, which
// needs no message, and a text to show for a built-in name. A refusal leaves both the list and the
// current workspace as they were.
TEST_F(WorkspaceData, AddTrimsRefusesAndReplaces) {
    front = CardTabs{3, 4};
    EXPECT_EQ(Workspaces::add("  Mine\t", front), std::nullopt);
    EXPECT_EQ(Workspaces::mine(), (std::vector<Workspace>{{"Mine", 3, 4, true}}));
    EXPECT_EQ(Workspaces::current(), "Mine");
    EXPECT_TRUE(Workspaces::canDelete());
    EXPECT_TRUE(applied.empty()) << "saving records what shows; it changes no window";

    EXPECT_EQ(Workspaces::add(" \t\u00A0", front), std::string());
    EXPECT_EQ(Workspaces::add("Photography", front),
              "That name belongs to a workspace that comes with the app: choose another.");
    EXPECT_EQ(Workspaces::mine().size(), 1u);
    EXPECT_EQ(Workspaces::current(), "Mine");

    // Names are compared with their case, so this one does not clash with the built-in
    // Photography.
    EXPECT_EQ(Workspaces::add("photography", front), std::nullopt);
    // The rulers come from this setting and not from the tabs passed in, so the workspace saved
    // next gets false where the earlier ones got true.
    Prefs::set("view.rulers", 0);
    EXPECT_EQ(Workspaces::add("Mine", CardTabs{1, 2}), std::nullopt);
    EXPECT_EQ(Workspaces::mine(),
              (std::vector<Workspace>{{"photography", 3, 4, true}, {"Mine", 1, 2, false}}));
    // Replacing Mine moved it to the end instead of adding a third entry. With two workspaces the
    // suggestion is number 3.
    EXPECT_EQ(Workspaces::suggestedName(), "Workspace 3");
}

// With no window to ask, add takes the two tab settings as stored, 7 and -2. Choosing the
// workspace then clamps them to 4 and 0, and writes the clamped values back to the settings.
TEST_F(WorkspaceData, AddWithoutAWindowTakesTheTabSettingsUnclamped) {
    store().set("inspector.tab", JSON::integer(7));
    store().set("layers.tab", JSON::integer(-2));
    EXPECT_EQ(Workspaces::add("Loose", std::nullopt), std::nullopt);
    EXPECT_EQ(Workspaces::mine(), (std::vector<Workspace>{{"Loose", 7, -2, true}}));
    // Used, they are clamped.
    Workspaces::choose("Loose");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (CardTabs{4, 0}));
    EXPECT_EQ(store().integer("inspector.tab"), 4);
    EXPECT_EQ(store().integer("layers.tab"), 0);
}

// Choosing has three effects that must agree: the settings are written, the windows get the tabs
// once, and the name becomes current.
TEST_F(WorkspaceData, UseWritesTheSettingsAndReachesTheWindows) {
    struct Case {
        const char* name;
        CardTabs tabs;
        double rulers;
    };
    const Case cases[] = {
        {"Photography", {4, 0}, 1}, {"Painting", {1, 0}, 0}, {"Graphic and Web", {0, 3}, 1}, {"Essentials", {0, 0}, 1}};
    for (const Case& c : cases) {
        applied.clear();
        Workspaces::choose(c.name);
        ASSERT_EQ(applied.size(), 1u) << c.name;
        EXPECT_EQ(applied[0], c.tabs) << c.name;
        EXPECT_EQ(store().integer("inspector.tab"), c.tabs.top) << c.name;
        EXPECT_EQ(store().integer("layers.tab"), c.tabs.lower) << c.name;
        // The fallback of -1 tells a missing setting from a stored 0.
        EXPECT_EQ(Prefs::get("view.rulers", -1), c.rulers) << c.name;
        EXPECT_EQ(Workspaces::current(), c.name);
    }
    applied.clear();
    // An unknown name changes nothing: no window is reached and the workspace chosen last stays
    // current.
    Workspaces::choose("No Such Workspace");
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(Workspaces::current(), "Essentials");
}

// The stored name is kept even while no workspace has it, so it takes effect as soon as one with
// that name appears. Reset then applies the current workspace again, here the user's own with tabs
// 2 and 4 and no rulers.
TEST_F(WorkspaceData, CurrentFallsBackToEssentialsAndResetUsesItAgain) {
    Prefs::setString("workspace", "Gone");
    EXPECT_EQ(Workspaces::current(), "Essentials");
    EXPECT_EQ(store().string("workspace"), "Gone") << "current does not rewrite the setting";
    Workspaces::setMine({{"Gone", 2, 4, false}});
    EXPECT_EQ(Workspaces::current(), "Gone");
    Workspaces::reset();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (CardTabs{2, 4}));
    EXPECT_EQ(Prefs::get("view.rulers", -1), 0);
}

TEST_F(WorkspaceData, MadeShowsARefusalInTheFrontWindowOrAnAlert) {
    front = CardTabs{0, 0};
    Workspaces::made("Painting");
    // A blank name is refused without a message, which is why a single toast is expected after two
    // refusals.
    Workspaces::made("   ");
    EXPECT_EQ(toasts, (std::vector<std::string>{
                          "That name belongs to a workspace that comes with the app: choose another."}));
    EXPECT_TRUE(alerts.empty());
    // With no front window the toast hook returns false, and the message must go to the alert
    // instead.
    front.reset();
    Workspaces::made("Essentials");
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(Workspaces::mine().empty());
}

TEST_F(WorkspaceData, DeleteCurrentAsksThenFallsBackToEssentials) {
    front = CardTabs{0, 0};
    // A built-in current: refused, nothing asked.
    Workspaces::deleteCurrent();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(toasts, (std::vector<std::string>{"Only a workspace of your own can be deleted: choose it first."}));

    Workspaces::setMine({{"Mine", 3, 2, false}, {"Other", 1, 1, true}});
    Workspaces::choose("Mine");
    // Choosing has just reached the windows; clearing that makes the later check speak for the
    // deletion alone.
    applied.clear();
    // A refused question must leave the list, the current workspace and the windows as they are.
    answerDelete = false;
    Workspaces::deleteCurrent();
    EXPECT_EQ(questions,
              (std::vector<std::string>{"Delete the workspace \u201CMine\u201D? / Essentials is used in its place."}));
    EXPECT_EQ(Workspaces::mine().size(), 2u);
    EXPECT_EQ(Workspaces::current(), "Mine");
    EXPECT_TRUE(applied.empty());

    answerDelete = true;
    Workspaces::deleteCurrent();
    EXPECT_EQ(names(Workspaces::mine()), (std::vector<std::string>{"Other"}));
    // Unlike a plain fallback, deleting writes the new name to the setting and applies Essentials,
    // so the tabs go from 3 and 2 to 0 and 0 and the rulers come back on.
    EXPECT_EQ(store().string("workspace"), "Essentials");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (CardTabs{0, 0}));
    EXPECT_EQ(Prefs::get("view.rulers", -1), 1);
}

// All entries with the name go, here both called Mine. The current workspace falls back to
// Essentials, but the windows keep their tabs, which is the difference from deleteCurrent.
TEST_F(WorkspaceData, RemoveDeletesWithoutAskingAndLeavesTheWindows) {
    Workspaces::setMine({{"Mine", 3, 2, false}, {"Mine", 1, 1, true}, {"Keep", 0, 0, true}});
    Workspaces::choose("Mine");
    applied.clear();
    Workspaces::remove("Mine");
    EXPECT_EQ(names(Workspaces::mine()), (std::vector<std::string>{"Keep"}));
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Workspaces::current(), "Essentials");
}

TEST_F(WorkspaceData, SelfCheckModeTouchesNothingOfTheUsers) {
    // Damaged text and a tab other than 0 are planted so that a leak shows: a save reaching the
    // real store would set the text aside, and a read from it would give 2.
    storeText("damaged");
    store().set("inspector.tab", JSON::integer(2));
    const std::string before = UserDefaults::standard().string("workspaces").value_or("");
    SelfCheck::setArguments({"vintorcraft-picture", "--shot", "/tmp/out"});
    UserDefaults::keepInMemory(true);
    EXPECT_TRUE(Workspaces::mine().empty());
    EXPECT_EQ(Workspaces::inspectorTab(), 0) << "the tab settings read 0";
    // Add and choose must still work in this mode, with later reads seeing their results, although
    // none of it may reach the stored settings.
    EXPECT_EQ(Workspaces::add("Check", CardTabs{1, 1}), std::nullopt);
    Workspaces::choose("Photography");
    Workspaces::choose("Check");
    EXPECT_EQ(Workspaces::current(), "Check");
    EXPECT_EQ(UserDefaults::standard().string("workspace"), "Check");
    // The mode has to end before the checks below, which are about the ordinary store: the planted
    // values are unchanged and no new key has appeared.
    SelfCheck::setArguments(savedArguments);
    UserDefaults::keepInMemory(false);
    EXPECT_EQ(store().string("workspaces"), before);
    EXPECT_FALSE(store().object("workspaces.damaged"));
    EXPECT_FALSE(store().object("workspace"));
    EXPECT_EQ(store().integer("inspector.tab"), 2);
    EXPECT_FALSE(store().object("layers.tab"));
    EXPECT_FALSE(store().object("view.rulers"));
}

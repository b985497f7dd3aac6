// Workspaces: a built-in one shows its panels, a built-in name is refused for
// one's own, one's own keeps the panels as they were, comes back after another
// is used and after Reset, and Delete Workspace asks first and spares the
// built-in ones.

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

namespace vintor::SharedChecks {

namespace {

// The name without the spaces round it that the check types in, so finding it also shows that they
// were trimmed.
constexpr const char* mineName = "Mine 201";

// With nothing stored the fallback of 1 makes the rulers count as shown.
bool rulersShown() { return Prefs::get("view.rulers", 1) >= 0.5; }

// The window's layout as the checks read it.
struct Layout {
    // Both are references: the driver and the window handle must outlive the layout.
    CheckDriver& driver;
    const CheckWindow& window;

    bool inspectorShows(int64_t tab) const {
        // No answer from the driver counts as not showing the tab, so it fails the check.
        const std::optional<CardTabs> tabs = driver.tabs(window);
        return tabs && tabs->top == tab;
    }
    // A control with no selected segment passes only where the Layers tab is expected.
    bool layersShow(int64_t kind) const {
        const std::optional<int64_t> shown = driver.layersTabKind(window);
        return shown ? *shown == kind : kind == 0;
    }
    // The panels changed by hand, as a user would.
    void change(int64_t inspectorTab, int64_t layersSegment, double rulers) const {
        // The inspector and the layers panel go through the driver, as controls of the window; the
        // rulers are only a setting and are written straight to Prefs.
        driver.showInspectorTab(window, inspectorTab);
        driver.selectLayersSegment(window, layersSegment);
        driver.markForLayout(window);
        Prefs::set("view.rulers", rulers);
    }
};

// Looks through one's own workspaces alone, so a built-in name gives nothing here. The result is a
// copy and stays usable after the workspace is deleted.
std::optional<Workspace> mineNamed(const std::string& name) {
    for (const Workspace& w : Workspaces::mine())
        if (w.name == name) return w;
    return std::nullopt;
}

} // namespace

// The steps build on one another: each starts from the workspace and panels the one before left,
// so their order matters. Results are gathered as flags and reported in two checks, and the end
// puts back the state later checks will meet.
void workspaces201(CheckDriver& driver) {
    SelfTest::section("Shared code: workspaces (the same checks on every edition)");
    const CheckWindow window = driver.show(layered(400, 300));
    if (window.expired()) {
        SelfTest::check(false, "a picture for workspaces opens");
        return;
    }
    const Layout layout{driver, window};

    // The user's own ruler setting, kept because the steps below overwrite it; the last lines
    // restore it.
    const double keptRulers = Prefs::get("view.rulers", 1);
    // The condition never holds, so this simply lets the driver run for a tenth of a second before
    // the tabs are read.
    driver.spinUntil(0.1, [] { return false; });
    const bool listed = driver.tabs(window).has_value() && Workspaces::hooks.frontTabs &&
                        Workspaces::hooks.frontTabs().has_value();

    Workspaces::choose("Photography");
    const bool photography = layout.inspectorShows(4) && layout.layersShow(0) && rulersShown() &&
                             Workspaces::current() == "Photography" && !Workspaces::canDelete();

    // Segment 4 of the layers panel holds the Paths tab.
    layout.change(1, 4, 0);
    // Segment and kind are numbered differently: segment 4 was selected, and the kind shown is 3.
    const bool changed = layout.inspectorShows(1) && layout.layersShow(3);

    // add() answers with the text of the refusal: a sentence for a built-in name, an empty text
    // for a blank one. Neither attempt may change the current workspace.
    const bool refused =
        Workspaces::add("Painting", driver.tabs(window)) ==
            std::optional<std::string>("That name belongs to a workspace that comes with the app: choose another.") &&
        Workspaces::add("  ", driver.tabs(window)) == std::optional<std::string>("") &&
        Workspaces::current() == "Photography";

    // An answer is made ready in case the refusal is put as a question, and cleared afterwards so
    // that an unused one cannot answer the next.
    UIAnswers::queued = {1};
    Workspaces::made("Painting");
    UIAnswers::queued.clear();
    Workspaces::made("   ");
    const bool noneMade = Workspaces::mine().empty() && Workspaces::current() == "Photography";

    Workspaces::add("  Mine 201  ", driver.tabs(window));
    const std::optional<Workspace> mine = mineNamed(mineName);
    std::vector<std::string> names;
    for (const Workspace& w : Workspaces::all()) names.push_back(w.name);
    // The values are those set by hand above: tab 1, kind 3 (not segment 4) and rulers off. The
    // built-in names come first in the list and one's own last; with one of one's own, the next
    // suggested name is "Workspace 2".
    const bool kept = mine && mine->top == 1 && mine->lower == 3 && !mine->rulers &&
                      Workspaces::current() == mineName && Workspaces::canDelete() &&
                      Prefs::string(Workspaces::storeKey).find(mineName) != std::string::npos &&
                      names == std::vector<std::string>{"Essentials", "Photography", "Painting", "Graphic and Web",
                                                        mineName} &&
                      "Reset " + Workspaces::current() == "Reset Mine 201" &&
                      Workspaces::suggestedName() == "Workspace 2";

    // Differs from the kept workspace in tab, layers kind and rulers, so coming back to it next
    // has all three to restore.
    Workspaces::choose("Essentials");
    const bool essentials =
        layout.inspectorShows(0) && layout.layersShow(0) && rulersShown() && !Workspaces::canDelete();

    Workspaces::choose(mineName);
    const bool back = layout.inspectorShows(1) && layout.layersShow(3) && !rulersShown();

    // Moves all three away from what was kept, so that Reset has something to undo.
    layout.change(2, 2, 1);
    Workspaces::reset();
    const bool reset = layout.inspectorShows(1) && layout.layersShow(3) && !rulersShown() &&
                       Workspaces::current() == mineName;

    SelfTest::check(listed && photography && changed && refused && noneMade && kept && essentials && back && reset,
                    "workspaces: Photography shows the Histogram; a built-in name is refused; one's own keeps the "
                    "panels as they were (in settings, listed, Delete offered), comes back after Essentials, and "
                    "Reset brings it back after a change (" +
                        SelfTest::list(std::vector<bool>{listed, photography, changed, refused, noneMade, kept,
                                                         essentials, back, reset}) +
                        ")");

    // Emptied so that the questions counted below are only those of Delete Workspace.
    UIAnswers::asked.clear();
    // 0 answers Cancel and 1, further down, answers Delete.
    UIAnswers::queued = {0};
    Workspaces::deleteCurrent();
    const bool cancelKeeps = mineNamed(mineName).has_value() &&
                             UIAnswers::asked == std::vector<std::string>{"Delete the workspace \u201CMine 201\u201D?"};

    UIAnswers::queued = {1};
    Workspaces::deleteCurrent();
    const bool deleted = !mineNamed(mineName) && Workspaces::current() == "Essentials" && layout.inspectorShows(0) &&
                         layout.layersShow(0) && rulersShown();

    UIAnswers::queued.clear();
    Workspaces::deleteCurrent();
    // Still two questions, one from each earlier call: with a built-in workspace in use, Delete
    // asks nothing.
    const bool builtInKept =
        UIAnswers::asked.size() == 2 && Workspaces::current() == "Essentials" && Workspaces::mine().empty();

    SelfTest::check(cancelKeeps && deleted && builtInKept,
                    "Delete Workspace asks first (Cancel keeps it); Delete takes it and Essentials is used; a "
                    "built-in one is not deleted (" +
                        SelfTest::list(std::vector<bool>{cancelKeeps, deleted, builtInKept}) + ")");

    // An answer a step above did not take must not answer a later question.
    UIAnswers::queued.clear();
    // Clears the workspace away even when a check above failed and left it behind.
    Workspaces::remove(mineName);
    Workspaces::use(Workspace{"Essentials", 0, 0, true});
    // Comes after use(), whose workspace has the rulers on, so that the user's own setting is the
    // one that stays. It is written back as a plain 1 or 0.
    Prefs::set("view.rulers", keptRulers >= 0.5 ? 1 : 0);
    driver.close(window);
}

} // namespace vintor::SharedChecks

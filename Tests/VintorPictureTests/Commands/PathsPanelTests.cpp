// The Paths tab's data: the rows a document gives, the bar's table, keeping
// an unsaved work path under its name, name trimming and the figure-limit
// message in the user's number format.
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"

#include <QLocale>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vintor;

namespace {

// A closed square of four corner nodes.
PathData pathsSquare(double x, double y, double side) {
    VectorPath path;
    auto figure = std::make_shared<PathFigure>();
    // The corners are listed in turn round the square, so the edges follow its sides and closed
    // adds the last one back to the start. pathsSquare(1, 1, 4) gives (1,1), (5,1), (5,5) and
    // (1,5).
    for (const PathPoint p : {PathPoint{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}})
        figure->nodes.push_back(std::make_shared<PathNode>(p));
    figure->closed = true;
    path.figures.push_back(figure);
    return path.save();
}

// Each row as its name, with " *" when chosen and its index.
std::vector<std::string> pathsRowTexts(const Document& doc) {
    std::vector<std::string> out;
    for (const PathRow& r : PathsPanelData::rows(doc))
        out.push_back(r.name + (r.chosen ? " *" : "") + " #" + std::to_string(r.index));
    return out;
}

} // namespace

TEST(PathsPanelData, RowsListTheUnsavedWorkPathFirstAndMarkTheShownPath) {
    const PathData a = pathsSquare(1, 1, 4), b = pathsSquare(10, 10, 6);
    struct Case {
        const char* what;
        std::optional<PathData> work;
        int64_t active;
        std::vector<std::string> rows;
    };
    // Two saved paths are in the document in each case. The work path gets a row only while no
    // saved path is shown: index 1 hides it, while 7 lies past the two paths and so acts like -1.
    const std::vector<Case> cases = {
        {"no paths at all", std::nullopt, -1, {"A #0", "B #1"}},
        {"an unsaved work path", a, -1, {"Work Path * #-1", "A #0", "B #1"}},
        {"an unsaved work path without nodes still has its row", PathData{}, -1, {"Work Path * #-1", "A #0", "B #1"}},
        {"a saved path shown has no work path row", b, 1, {"A #0", "B * #1"}},
        {"a stale index counts as none shown", a, 7, {"Work Path * #-1", "A #0", "B #1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Document doc(20, 20);
        doc.paths = {{"A", a}, {"B", b}};
        doc.setWorkPath(k.work);
        // Written after setWorkPath and straight into the field, so the case's index is what
        // rows() meets, even one that names no path.
        doc.activePath = k.active;
        EXPECT_EQ(pathsRowTexts(doc), k.rows);
    }
    Document empty(20, 20);
    EXPECT_TRUE(PathsPanelData::rows(empty).empty());

    Document shown(20, 20);
    shown.paths = {{"A", a}, {"B", b}};
    shown.showPath(0);
    const std::vector<PathRow> rows = PathsPanelData::rows(shown);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].data, a) << "a row carries its path's data";
    EXPECT_EQ(rows[1].data, b);
}

TEST(PathsPanelData, TheBarHoldsSixButtonsInTheirOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"drop.fill", "Fill the path with the foreground colour"},
        {"paintbrush", "Stroke the path with the Brush"},
        {"rectangle.dashed", "Load the path as a selection"},
        {"pencil.tip.crop.circle", "Make a work path from the selection"},
        {"plus", "New path"},
        {"trash", "Delete the path"},
    };
    const auto& buttons = PathsPanelData::buttons();
    ASSERT_EQ(buttons.size(), expected.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].symbol, expected[i].first) << i;
        EXPECT_EQ(buttons[i].tip, expected[i].second) << i;
        EXPECT_TRUE(buttons[i].run) << i;
    }
}

TEST(PathsPanelData, KeepingTheWorkPathNamesItAndLeavesItUnshown) {
    const PathData work = pathsSquare(2, 2, 5);
    struct Case {
        const char* what;
        std::vector<std::string> saved;
        std::string kept;
    };
    // Three saved paths, one of them called Work Path, make the kept one the fourth, hence Work
    // Path 4. Names are compared whole and by case, so neither "work path" nor "Work Path 2"
    // forces a number.
    const std::vector<Case> cases = {
        {"first of all", {}, "Work Path"},
        {"beside others", {"Outline", "Path 2"}, "Work Path"},
        {"the name is taken: the count after keeping", {"A", "Work Path", "B"}, "Work Path 4"},
        {"only the exact name counts as taken", {"work path", "Work Path 2"}, "Work Path"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Document doc(20, 20);
        // The fillers' square differs from work, so the data check on the last path can't pass by
        // finding one of them.
        for (const std::string& name : k.saved) doc.paths.push_back({name, pathsSquare(0, 0, 1)});
        doc.setWorkPath(work);
        ASSERT_TRUE(PathsPanelData::keepWorkPath(doc));
        ASSERT_EQ(doc.paths.size(), k.saved.size() + 1);
        EXPECT_EQ(doc.paths.back().name, k.kept);
        EXPECT_EQ(doc.paths.back().data, work);
        // Keeping adds a copy to the list and does not switch to it: no saved path is shown, and
        // the work path is still there, unchanged.
        EXPECT_EQ(doc.activePath, -1);
        EXPECT_EQ(doc.workPath(), std::optional<PathData>(work));
    }

    // Nothing to keep: no work path, one without a figure of two nodes, or a shown saved path.
    PathData oneNode = pathsSquare(0, 0, 3);
    // pathsSquare makes a single figure, so entry 0 is all of it; cutting it short leaves one
    // node, too few to keep.
    oneNode[0].resize(1 + 7);
    const std::vector<std::pair<const char*, std::function<void(Document&)>>> none = {
        {"no work path", [](Document&) {}},
        {"a one-node figure", [&](Document& d) { d.setWorkPath(oneNode); }},
        {"no figures", [](Document& d) { d.setWorkPath(PathData{}); }},
        {"a saved path shown",
         [&](Document& d) {
             d.paths.push_back({"Shown", work});
             d.showPath(0);
         }},
    };
    for (const auto& [what, set] : none) {
        SCOPED_TRACE(what);
        Document doc(20, 20);
        set(doc);
        const auto before = doc.paths;
        EXPECT_FALSE(PathsPanelData::hasUnsavedWorkPath(doc));
        EXPECT_FALSE(PathsPanelData::keepWorkPath(doc));
        EXPECT_EQ(doc.paths, before);
    }
}

TEST(PathsPanelData, NamesLoseTheirBlankEndsButKeepLineBreaks) {
    struct Case {
        std::string typed;
        std::optional<std::string> name;
    };
    // A text of blanks alone gives no name at all, not an empty one. Line breaks don't count as
    // blanks: "\nArch " loses its space and keeps the break. The no-break space's literal is
    // closed before Arch, since a hex escape would take the A as a further digit.
    const std::vector<Case> cases = {
        {"Outline", "Outline"},
        {"  Outline\t", "Outline"},
        {"\t Two  words \t", "Two  words"},
        // No-break and ideographic spaces are blanks too.
        {"\xC2\xA0" "Arch" "\xE3\x80\x80", "Arch"},
        {"\nArch ", "\nArch"},
        {"Arch\r\n", "Arch\r\n"},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {" \t\xC2\xA0 ", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(PathsPanelData::trimmedName(k.typed), k.name) << k.typed;
}

TEST(PathsPanelData, TheFigureLimitMessageGroupsTheCountAsTheUserReadsNumbers) {
    // A default-made QLocale takes the default of the moment, so this holds what the last line
    // must put back.
    const QLocale before;
    const std::string head = "The selection has very many separate parts: the work path holds the first ";
    const std::vector<std::pair<QLocale, std::string>> cases = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "10,000"},
        {QLocale(QLocale::German, QLocale::Germany), "10.000"},
    };
    for (const auto& [locale, count] : cases) {
        QLocale::setDefault(locale);
        EXPECT_EQ(PathsPanelData::figureLimitMessage(), head + count + " of them.");
    }
    // The default is process-wide and would reach later tests. The loop uses EXPECT, so a failed
    // comparison still gets here.
    QLocale::setDefault(before);
}

// The desktop's own views over the shared logic of the options bar, Brush
// Settings, the Histogram tab and the shape picker: the version order, six
// tools' options bars against their items, each Brush Settings page against
// its rows with Cancel putting the brush back, the Histogram tab's counts,
// colour and words, the shape picker's tips and the deletion of one's own
// shape, the Layers panel's Fill field and Load 3D LUT.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPlatform/SafeFile.hpp"
#include "VintorRelease/Release.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide200Parts {

// Cuts toward zero, so 12.9 reads as 12 and -3.7 as -3. windowRow and dataRow both put the ends of
// a slider's range through it, so the two texts cannot differ by formatting alone.
std::string truncatedWhole(double v) { return std::to_string(int64_t(std::trunc(v))); }

// A Brush Settings page's row as the window shows it.
std::string windowRow(QWidget* view) {
    // The particular widget classes are tried first and the branch for any view with a layout
    // comes last, taking whatever container is left. A new kind of row needs its own test above
    // that branch, and a matching case in dataRow that spells the text the same way.
    if (const auto* row = qobject_cast<const ParamRow*>(view))
        return row->spec.name + " " + truncatedWhole(row->spec.min) + "-" + truncatedWhole(row->spec.max) +
               row->spec.unit + " " + value(row->value);
    // A check's state is written as 1 or 0 because dataRow writes a check's number through the
    // same value().
    if (const auto* button = qobject_cast<const QAbstractButton*>(view))
        return button->text().toStdString() + " " + value(button->isChecked() ? 1.0 : 0.0);
    if (const auto* label = qobject_cast<const QLabel*>(view)) return label->text().toStdString();
    // A row with a pop-up is read as its first label, the chosen index and the number of choices,
    // which line up with a pattern item's name, value and names.size().
    if (view && view->layout()) {
        const std::vector<QLabel*> labels = viewsOf<QLabel>(view);
        const std::vector<QComboBox*> popups = viewsOf<QComboBox>(view);
        const std::string text = labels.empty() ? std::string() : labels.front()->text().toStdString();
        // Without a pop-up the row reads as index -1 and 0 choices. Those are the numbers an empty
        // QComboBox would give, since Qt reports -1 when nothing is chosen.
        if (popups.empty()) return text + " " + value(-1.0) + " 0";
        return text + " " + value(double(popups.front()->currentIndex())) + " " +
               std::to_string(popups.front()->count());
    }
    // A null view also ends here: qobject_cast of null gives null, and the layout branch tests
    // view before using it.
    return "?";
}

// The same row as the shared settings give it.
std::string dataRow(const BrushSettingItem& item) {
    // Every case spells its text exactly as the matching branch of windowRow does, down to the
    // spaces, because desktopSide200 compares the two lists as plain strings.
    switch (item.kind) {
    case BrushSettingItem::Kind::slider:
        // The item's value is rounded here while windowRow passes the row's value on as it stands.
        // An item at 24.6 is therefore compared as 25, and the slider row is expected to hold the
        // whole number already.
        return item.name + " " + truncatedWhole(item.min) + "-" + truncatedWhole(item.max) + item.unit + " " +
               value(std::round(item.value));
    case BrushSettingItem::Kind::pattern:
        return item.name + " " + value(item.value) + " " + std::to_string(item.names.size());
    case BrushSettingItem::Kind::check:
        return item.name + " " + value(item.value);
    case BrushSettingItem::Kind::note:
        return item.name;
    }
    return "?";
}

// The page's rows after its heading, in layout order.
std::vector<QWidget*> pageRows(const BrushSettingsSheet& sheet) {
    // The heading comes back too, at index 0, so the page comparison in desktopSide200 starts at
    // index 1, while its search for the first slider passes the heading by because the cast to
    // ParamRow fails. A sheet without a page or a layout gives an empty list.
    std::vector<QWidget*> rows;
    QLayout* layout = sheet.page ? sheet.page->layout() : nullptr;
    // QLayoutItem::widget() is null for spacers and nested layouts, so those take no place in the
    // list and do not shift the rows after them.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) rows.push_back(w);
    return rows;
}

// currentPage is set before the two calls, so that whatever they read from the sheet already means
// the new page.
void showPage(BrushSettingsSheet& sheet, int p) {
    sheet.currentPage = p;
    sheet.buildPage(p);
    sheet.refreshList();
}

// The statistics under the graph, built from the shared numbers.
std::string statsText(const HistogramData::Numbers& n, int64_t k, const std::optional<std::string>& what) {
    // The result is compared with the label's whole text, so the runs of spaces, the line breaks
    // and the two decimals are part of what is checked. Change them together with the tab's own
    // wording.
    std::string text = "Mean: " + fixedDecimals(n.mean, 2) + "     Std Dev: " + fixedDecimals(n.std, 2);
    text += "\nMedian: " + std::to_string(n.median) + "     Pixels: " +
            QLocale().toString(qlonglong(n.pixels)).toStdString();
    // With k = 3 the line ends in "(1 in 9 pixels)". With k below 2 the remark is left out.
    if (k >= 2) text += "   (1 in " + std::to_string(k * k) + " pixels)";
    if (what) text += "\nShown: " + *what;
    return text;
}

// A null pop-up gives an empty list. The comparison with the expected names then fails, instead of
// a null pointer being followed.
std::vector<std::string> itemTitles(const QComboBox* popup) {
    std::vector<std::string> titles;
    for (int i = 0; popup && i < popup->count(); ++i) titles.push_back(popup->itemText(i).toStdString());
    return titles;
}

// The channel number doubles as the pop-up's index. The field is set first because setCurrentIndex
// signals a change of index, and anything listening then finds the new channel in place. Callers
// go on to call refresh() and wait for the count.
void chooseChannel(HistogramTab& tab, int64_t channel) {
    tab.channel = channel;
    tab.channelPopup->setCurrentIndex(int(channel));
}

// Looks and changes nothing: true means that no entry of the library bears the name, so the
// deletion has to have been carried out before the call.
bool removeNamed(const std::string& name) {
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == name) return false;
    return true;
}

// A write that fails with a std::exception is dropped here and shows up later: desktopSide200
// tests what readCube returns for null and then asks for a LUT on both sides.
void writeIgnoringErrors(const std::filesystem::path& file, const std::string& text) {
    try {
        writeSafely(file, text.data(), text.size());
    } catch (const std::exception&) {
    }
}

} // namespace desktopSide200Parts

// The steps share one window and leave their marks on it, so their order matters: step 5 paints
// the picture that earlier steps saw white, and step 7 reads the title of the newest undo step.
// Each step gathers booleans into a single check and prints them in its message, which shows which
// part failed.
void desktopSide200(CheckDriver& driver) {
    using namespace desktopSide200Parts;
    namespace fs = std::filesystem;
    section("The options bar, Brush Settings, the Histogram tab and the shape picker on this desktop over the "
            "shared code (2.00)");

    // 1. Version order, as the update check compares versions.
    const std::string version = PictureRelease::bundleVersion;
    // The parts are compared as whole numbers. 1 against 2 decides the order of 1.99 and 2.00, and
    // "00" and "0" are both 0, so 2.00 and 2.0 compare as equal.
    check(ReleaseApp::ver(std::string("2.00")) == std::pair<std::int64_t, std::int64_t>(2, 0) &&
              ReleaseApp::compare(std::string("1.99"), std::string("2.00")) < 0 &&
              ReleaseApp::compare(std::string("2.00"), std::string("2.0")) == 0 && versionAfter("2.00", "1.99"),
          "the version " + version +
                     " is read as after 1.99 (whole numbers either side of the point: 2.00 is 2 and 0), by the "
                     "update check as by the app");

    // 2. The picture.
    Bitmap32 white(400, 300);
    // Opaque white, 400 by 300, which makes the 120,000 pixels that step 5 expects. A change of
    // size has to be carried over to that number and to the half painted black there.
    white.fill(0xFFFFFFFFu);
    const CheckWindow window = driver.show(SharedChecks::oneLayer197("Tools 200", white));
    // A QPointer turns null when the model is destroyed, for instance with its window. The later
    // steps that open or close dialogs test it again for that reason.
    QPointer<PictureWindowModel> c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    // The code below follows the options bar and its stack without further tests, so a missing one
    // ends the run here with a failed check, after closing the window.
    if (!c || !widgets.optionsBar || !widgets.optionsBar->stack) {
        check(false, "a picture for this desktop's side opens");
        driver.close(window);
        return;
    }
    OptionsBar& bar = *widgets.optionsBar;

    // 3. The options bar.
    {
        bool allAlike = true;
        const ToolId six[] = {Tools::pencil, Tools::colorReplace, Tools::patternStamp,
                              Tools::mixerBrush, Tools::ruler, Tools::frame};
        for (ToolId id : six) {
            const ToolPtr tool = c->toolByField(id);
            // A tool that is missing fails the step but does not end the loop, so the others are
            // still compared and their differences noted.
            if (!tool) {
                note("      no tool " + std::string(id.field));
                allAlike = false;
                continue;
            }
            c->selectTool(tool.get());
            // optionsAgree stands to the left of && so that it runs for each tool found even after
            // an earlier one disagreed. The other way round, the first failure would hide the
            // rest.
            allAlike = optionsAgree(window, tool, tool->name) && allAlike;
        }

        // The Ruler with a line, drawn through its own pointer handling while
        // the Frame tool stays selected.
        bool readout = false;
        const auto ruler = toolOf<RulerTool>(*c, Tools::ruler);
        if (ruler) {
            // The points lie on one straight line from (20, 80) to (120, 60). It rises 20 over a
            // run of 100, and the arctangent of 0.2 is 11.31 degrees, which the bar is to show as
            // 11.3°.
            ruler->down(toolPointer(window, {20, 80}));
            ruler->move(toolPointer(window, {70, 70}), true);
            ruler->move(toolPointer(window, {120, 60}), true);
            ruler->up(toolPointer(window, {120, 60}));
            // Selecting a tool is not what fills the bar here, since the Frame tool is still the
            // selected one. The Ruler is handed to the bar directly.
            bar.show(ruler);
            allAlike = optionsAgree(window, ruler, "Ruler, a line drawn") && allAlike;
            for (const std::string& word : barWords(*bar.stack))
                if (word == "11.3\u00b0") readout = true;
            ruler->clear();
        }

        // A mix of one's own.
        bool custom = false, tips = false;
        const auto mixer = toolOf<MixerBrushTool>(*c, Tools::mixerBrush);
        if (mixer) {
            c->selectTool(mixer.get());
            // Writing the field goes round the bar's own controls, so the bar is asked to show the
            // tool again before it is read.
            mixer->wet = 33;
            bar.show(mixer);
            allAlike = optionsAgree(window, mixer, "Mixer Brush, a mix of one's own") && allAlike;
            // The controls a rebuild took out go first, as they would leave the bar's view tree.
            flushDeletions();
            const std::vector<QComboBox*> popups = viewsOf<QComboBox>(bar.stack);
            // The mix is read from the last pop-up on the bar. A pop-up added after it would be
            // read in its place.
            custom = !popups.empty() && popups.back()->currentText() == "Custom";

            mixer->usePreset(2);
            flushDeletions();
            // Both lists keep their own order, bar order against item order, so the comparison
            // covers the placing of the three sliders as well as their words. Sliders without a
            // tip are passed over.
            std::vector<std::string> shownTips, sharedTips;
            for (SliderField* field : viewsOf<SliderField>(bar.stack))
                if (!field->toolTip().isEmpty()) shownTips.push_back(field->toolTip().toStdString());
            if (const auto items = ToolOptions::items(mixer, window))
                for (const OptionItem& item : *items)
                    if (item.id == "mixer.wet" || item.id == "mixer.load" || item.id == "mixer.mix")
                        sharedTips.push_back(item.tip);
            // Asking for exactly three tips keeps two empty lists from counting as agreement.
            tips = sharedTips.size() == 3 && shownTips == sharedTips;
            if (!tips) {
                note("      Mixer Brush's tips on the bar " + list(shownTips));
                note("      Mixer Brush's tips as data    " + list(sharedTips));
            }
        }

        // The Frame tool's tips.
        bool frame = false;
        if (const ToolPtr frameTool = c->toolByField(Tools::frame)) {
            c->selectTool(frameTool.get());
            flushDeletions();
            const std::vector<ChoiceControl*> choices = viewsOf<ChoiceControl>(bar.stack);
            if (!choices.empty()) {
                const ChoiceControl& first = *choices.front();
                // A segment that does not exist gives an empty text, which fails the comparison
                // below instead of following a null pointer.
                const auto tip = [&first](int i) {
                    const QAbstractButton* segment = first.segment(i);
                    return segment ? segment->toolTip().toStdString() : std::string();
                };
                frame = tip(0) == "Rectangular frame" && tip(1) == "Elliptical frame";
            }
        }

        check(allAlike && readout && custom && tips && frame,
              "the options bar shows what the options as data say for the Pencil, Color Replacement, the Pattern "
              "Stamp, the Mixer Brush (Custom for a mix of one's own), the Ruler (with its readout, and without a "
              "line) and the Frame tool; its tips are the shared ones (" +
                  list(std::vector<bool>{allAlike, readout, custom, tips, frame}) + ")");
    }

    // 4. Brush Settings.
    {
        const ToolPtr brushTool = c->brushTool;
        if (brushTool) c->selectTool(brushTool.get());
        // A copy, taken before the window can change anything. It serves as the measure for Cancel
        // and is put back at the end of the step whatever the outcome.
        const BrushSettings saved = c->brushTool ? c->brushTool->brush : BrushSettings();
        QtCheckDriver::run(window, Cmd::brushSettings);
        wait(2, [] { return BrushSettingsSheet::current && BrushSettingsSheet::current->isVisible(); });
        waitUntilShown(5, BrushSettingsSheet::current);
        const QPointer<BrushSettingsSheet> sheet = BrushSettingsSheet::current;
        if (!sheet) {
            check(false, "Window > Brush Settings opens its window");
        } else {
            bool pages = true, offered = true;
            // The pages 0 to 6 are counted out here, so a page added to the window is not compared
            // until this bound is raised.
            for (int p = 0; p <= 6; ++p) {
                showPage(*sheet, p);
                std::vector<std::string> shown, data;
                const std::vector<QWidget*> rows = pageRows(*sheet);
                for (size_t i = 1; i < rows.size(); ++i) shown.push_back(windowRow(rows[i]));
                for (const BrushSettingItem& item : sheet->model->items(p)) data.push_back(dataRow(item));
                // Comparing whole lists catches a missing, extra or moved row as well as a
                // different text.
                if (shown != data) {
                    note("Brush Settings page " + std::to_string(p) + ": the window shows " + list(shown));
                    note("Brush Settings page " + std::to_string(p) + ": as data " + list(data));
                    pages = false;
                }
                // The list row has to be hidden exactly when the model does not offer the page:
                // hidden and not offered agree, as do shown and offered. A page without a list row
                // also fails, and the size is tested first so that the index stays in range.
                const bool hidden = size_t(p) < sheet->rows.size() && sheet->rows[size_t(p)].first->isHidden();
                if (size_t(p) >= sheet->rows.size() || hidden != !sheet->model->offered(p)) offered = false;
            }
            showPage(*sheet, 0);
            ParamRow* first = nullptr;
            for (QWidget* row : pageRows(*sheet))
                if ((first = qobject_cast<ParamRow*>(row))) break;
            // Calls the row's callback as moving the slider would. The next lines look for 64 in
            // the brush's size, so the size has to stay the first slider of page 0.
            if (first && first->changed) first->changed(64);
            const QPixmap previewShown = sheet->preview ? sheet->preview->pixmap() : QPixmap();
            const bool slider = c->brushTool && c->brushTool->brush.size == 64 && !previewShown.isNull();
            // Closed with false, the way of Cancel. The wait follows because the check also
            // requires BrushSettingsSheet::current to be null again.
            sheet->closeSheet(false);
            wait(5, [] { return !BrushSettingsSheet::current; });
            check(pages && offered && slider && c && c->brushTool && c->brushTool->brush.size == saved.size &&
                      !BrushSettingsSheet::current,
                  "the Brush Settings window draws each page from the shared settings (names, ranges, units, "
                  "values; Texture and Dual Brush shown where offered); a slider changes the brush; Cancel puts it "
                  "back (" +
                      list(std::vector<bool>{pages, offered, slider}) + ")");
        }
        // The check above compares the size alone, so the whole brush is put back here, which also
        // covers the case where the window did not open.
        if (c && c->brushTool) c->brushTool->brush = saved;
    }
    if (!c) {
        driver.close(window);
        return;
    }

    // 5. The Histogram tab.
    if (InspectorPanel* inspector = widgets.inspector; inspector && inspector->histogramTab()) {
        HistogramTab& tab = *inspector->histogramTab();
        Document& doc = c->doc();
        // Paints the left 200 of 400 columns, leaving 60,000 black and 60,000 white pixels, whose
        // mean is 127.5. The pixels are written directly, so the document is told of the change
        // before the step is committed and counted.
        if (auto* layer = as<RasterLayer>(doc.active.get())) layer->pixels->fill(RectI{0, 0, 200, 300}, 0xFF000000u);
        doc.invalidateAll();
        c->commit("Half Black");

        inspector->show(4);
        chooseChannel(tab, 0);
        tab.source = 0;
        tab.sourcePopup->setCurrentIndex(0);
        tab.refresh();
        // The tab's count may end later than refresh() returns. finished equal to generation means
        // that the newest request is done, so a result from an earlier one is not read by mistake.
        driver.spinUntil(10, [&tab] { return tab.finished == tab.generation; });

        // The same count made here without the tab. The zeros match the source and the channel
        // just set on the tab, so both sides must give the same figures.
        const HistogramData::Job job = HistogramData::job(doc, 0);
        const HistogramCount::Result counted = HistogramCount::count(job);
        const HistogramData::Numbers n = HistogramData::numbers(counted.counts, 0);
        const std::string expected = statsText(n, counted.k, job.what);
        // The mean may differ by rounding, while the bins, the median and the pixel count must
        // match exactly. The fixed 120000 stops both sides from passing together on a wrong or
        // empty picture.
        const bool counts = tab.data && *tab.data == n.hist && tab.numbers.pixels == n.pixels &&
                            std::abs(tab.numbers.mean - n.mean) < 1e-9 && tab.numbers.median == n.median &&
                            tab.stats && tab.stats->text().toStdString() == expected && n.pixels == 120000;
        if (!counts && tab.stats) {
            note("      the tab's words " + quoted(tab.stats->text().toStdString()));
            note("      shared words    " + quoted(expected));
        }

        chooseChannel(tab, 2);
        tab.refresh();
        driver.spinUntil(10, [&tab] { return tab.finished == tab.generation; });
        const uint32_t green = HistogramData::fills[2];
        // The shared colour is packed as alpha, red, green, blue from the top byte down, while
        // QColor takes alpha last. 0xFF00C800, for example, would become red 0, green 200, blue 0,
        // alpha 255.
        const QColor sharedGreen(int((green >> 16) & 255), int((green >> 8) & 255), int(green & 255),
                                 int(green >> 24));
        const bool colour = tab.graph && tab.graph->fill == sharedGreen;

        // The order of the tests matters: a null pop-up yields an empty list and stops the chain
        // before its tooltip is read. The names are held against both literals and the shared
        // lists, so renaming one means changing it here too.
        const bool names =
            itemTitles(tab.channelPopup) == std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Luminosity"} &&
            itemTitles(tab.sourcePopup) == std::vector<std::string>{"Entire Image", "Selected Layer"} &&
            itemTitles(tab.channelPopup) == HistogramData::channels &&
            itemTitles(tab.sourcePopup) == HistogramData::sources && tab.channelPopup->toolTip() == "Channel" &&
            tab.sourcePopup->toolTip() == "Source" && tab.again &&
            tab.again->toolTip() == "Draw it again from the picture as it is now";

        // Goes back to the first channel and waits for that count as well, so none is still
        // outstanding when the tab is left.
        chooseChannel(tab, 0);
        tab.refresh();
        driver.spinUntil(10, [&tab] { return tab.finished == tab.generation; });
        inspector->show(0);
        check(counts && colour && names,
              "the Histogram tab shows the shared counts, numbers and words (half black, 120,000 pixels), the graph "
              "in the shared colour, the channels and sources by the shared names (" +
                  list(std::vector<bool>{counts, colour, names}) + ")");
    } else {
        check(false, "the Histogram tab shows the shared counts, numbers and words (half black, 120,000 pixels), "
                     "the graph in the shared colour, the channels and sources by the shared names (no tab)");
    }

    // 6. The shape picker.
    {
        const fs::path folder = out / "shapes200mac";
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        // Set before add() so that the shape goes into the run's own folder, emptied just above.
        // It is reset before the folder is removed.
        ShapeLibrary::testFolder = folder;
        const auto& builtIn = CustomShapes::builtIn();
        if (builtIn.size() > 2) ShapeLibrary::add("Mine 200", builtIn[2].data);

        bool tips = false, deleted = false;
        int64_t inked = 0;
        {
            const auto shapeTool = toolOf<ShapeTool>(*c, Tools::shape);
            ShapePickerView picker(shapeTool);
            ShapeCellButton* mine = nullptr;
            std::vector<std::string> shown, shared;
            // The tips are gathered in button order and compared with the library's order, so a
            // misplaced button fails as surely as a wrong word.
            for (ShapeCellButton* button : picker.buttons) {
                shown.push_back(button->toolTip().toStdString());
                if (!mine && button->toolTip().startsWith("Mine 200")) mine = button;
            }
            for (const ShapeLibrary::Entry& e : ShapeLibrary::all())
                shared.push_back(e.mine ? e.name + "  (right-click to delete)" : e.name);
            tips = shown == shared && mine && mine->toolTip() == "Mine 200  (right-click to delete)";

            // The question is answered from the prepared answers, as every
            // question is in the self-check mode.
            const std::string question = "Delete the shape \u201cMine 200\u201d?";
            const size_t askedBefore = UIAnswers::asked.size();
            const auto keptQueue = UIAnswers::queued;
            // One prepared answer, used up by the question that the right-click raises. The former
            // queue is put back afterwards so that later questions get the answers meant for them.
            UIAnswers::queued = {1};
            if (mine && mine->rightClick) mine->rightClick();
            wait(5, [askedBefore] { return UIAnswers::asked.size() > askedBefore; });
            bool asked = false;
            // Looks through the questions added since askedBefore, so the same question from an
            // earlier check does not count.
            for (size_t i = askedBefore; i < UIAnswers::asked.size(); ++i)
                if (UIAnswers::asked[i] == question) asked = true;
            UIAnswers::queued = keptQueue;
            // A missing name alone would also be true of a shape that had not been added, which is
            // why the question must have been asked as well.
            deleted = asked && removeNamed("Mine 200");
        }

        if (!builtIn.empty()) {
            const QIcon icon = ShapeLibrary::picture(builtIn.front().data, Theme::text());
            // The ratio of 1.0 keeps the picture at 28 by 28 whatever the screen's scale. Of its
            // 784 pixels, those more than about half opaque are counted, and the check asks for at
            // least 21.
            const QImage image = icon.pixmap(QSize(28, 28), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 127) ++inked;
        }
        ShapeLibrary::testFolder.reset();
        fs::remove_all(folder, ignored);
        check(tips && deleted && inked >= 21,
              "the shape picker's tips are the shared ones; right-clicking one's own shape asks, and Delete takes "
              "it; a shape drawn small through the shared drawing (" +
                  list(std::vector<bool>{tips, deleted}) + ", " + std::to_string(inked) + " pixels inked)");
    }

    // 7. The Fill field and Load 3D LUT.
    {
        bool fill = false, step = false;
        LayerControls* controls = widgets.layersPanel ? widgets.layersPanel->controls : nullptr;
        if (controls && controls->fillField && controls->fillField->changed) controls->fillField->changed(0.25);
        if (c) {
            const LayerPtr active = c->doc().active;
            // The new fill is on the layer at once, while its undo step still waits in
            // pendingCommit. flushCommit() then has to turn it into the newest step in the
            // history, and undoing that step takes the change back.
            fill = active && std::abs(active->fill - 0.25) < 1e-9 && c->pendingCommit &&
                   c->pendingCommit->title == "Fill Opacity";
            c->flushCommit();
            step = c->doc().history().undoTitle() == "Fill Opacity";
            QtCheckDriver::undoStep(window);
        }

        const fs::path cube = out / "swap-200mac.cube";
        // Size 2 means eight rows, and in a .cube file red changes fastest. The first row turns
        // black into white and the second turns red (1 0 0) into 0 1 1, so the table inverts each
        // corner.
        writeIgnoringErrors(cube, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
        Adjustment editorSide("colorlookup"), sharedSide("colorlookup");
        if (std::shared_ptr<const Lut3D> lut = LutFiles::readCube(cube)) LutFiles::loadLut(editorSide, lut);
        if (std::shared_ptr<const Lut3D> lut = LutFiles::readCube(cube)) LutFiles::loadLut(sharedSide, lut);
        std::error_code ignored;
        fs::remove(cube, ignored);
        // Each side has read the file for itself, so the contents are compared and not the
        // pointers. The LUT's name is expected to be the file's name without its extension.
        const bool lut = editorSide.lut && sharedSide.lut && editorSide.lut->data == sharedSide.lut->data &&
                         editorSide.v == sharedSide.v && editorSide.lut->name == "swap-200mac";
        check(fill && step && lut,
              "the Layers panel's Fill field sets the shared Fill opacity, one step; Load 3D LUT through this "
              "desktop's editor reads and loads a .cube file as the shared code does (" +
                  list(std::vector<bool>{fill, step, lut}) + ")");
    }

    // 8. Close.
    if (c && c->moveTool) c->selectTool(c->moveTool.get());
    driver.close(window);
}

} // namespace vintor::SelfTest

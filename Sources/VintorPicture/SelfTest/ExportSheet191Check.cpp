// The Export As sheet held against the shared export job it edits: the
// linked size and scale, and the quality field only JPEG shows.

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/ExportJob.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <string>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace exportSheet191Parts {

// The first segmented control in the view's tree, depth first.
ChoiceControl* firstChoice(QWidget* view) {
    if (!view) return nullptr;
    if (auto* choice = qobject_cast<ChoiceControl*>(view)) return choice;
    for (QObject* child : view->children())
        if (ChoiceControl* found = firstChoice(qobject_cast<QWidget*>(child))) return found;
    return nullptr;
}

// Whether the sheet's window shows the format at index as the chosen one.
bool formatShown(ExportSheet& sheet, int index) {
    const ChoiceControl* choice = firstChoice(&sheet);
    return choice && choice->selected() == index;
}

void chooseFormat(ExportSheet& sheet, int index) {
    sheet.job.format = index;
    if (sheet.formatButtons) sheet.formatButtons->setSelected(index);
    sheet.update();
}

} // namespace exportSheet191Parts

void exportSheet191(CheckDriver& driver) {
    using namespace exportSheet191Parts;
    section("Export As over the shared job (" + VintorFile::appName + " 1.91)");
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    if (!driver.model(window)) {
        check(false, "a picture opens");
        return;
    }
    QtCheckDriver::exportPicture(window);
    QPointer<ExportSheet> sheet = QtCheckDriver::exportSheet(window);
    if (!sheet) {
        check(false, "Export As opens");
        driver.close(window);
        return;
    }

    sheet->hBox->setText("150");
    sheet->sizeTyped(sheet->hBox);
    const bool sized = sheet->wBox->text() == "200" && sheet->job.outW == 200 && sheet->job.outH == 150 &&
                       sheet->scale->value->text() == "50%";

    chooseFormat(*sheet, 1);
    const bool jpeg = !sheet->qualityField->isHidden() && formatShown(*sheet, 1) &&
                      ExportJob::formats()[std::size_t(sheet->job.format)].type == FileTypes::jpeg;

    chooseFormat(*sheet, 0);
    const bool png = sheet->qualityField->isHidden() && sheet->job.format == 0;

    sheet->cancel();
    wait(5, [&sheet] { return !sheet || !sheet->isVisible(); });
    check(sized && jpeg && png, "the sheet shows the shared job: a height of 150 makes it 200 × 150 at 50%; JPEG "
                                "shows its quality, PNG none");
    QtCheckDriver::forgetExportSheet(window);
    driver.close(window);
}

} // namespace vintor::SelfTest

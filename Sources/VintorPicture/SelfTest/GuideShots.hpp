#pragma once

// The user guide's pictures: the demo landscape they show, drawn from a fixed
// seed so every run gives the same file, and window pictures made at a chosen
// number of pixels a point, whatever the screen's own scale.

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

class QAbstractButton;
class QWidget;

namespace vintor::SelfTest {

// The pixels a point of the guide's pictures: the text as a decimal number, 3
// when there is none or it is not a finite number.
double shotScale(const std::optional<std::string>& text);

// The demo landscape, width x height pixels, written to the file as PNG; a
// failed write is left unsaid. The same size gives the same bytes every time.
void guideDemoPicture(const std::filesystem::path& file, int width, int height);

// A picture of the view at scale pixels a point, as <name>.png in the report
// folder, and the report line "shot <name> (<w> x <h>)". No picture and no
// line for no view or a size that comes to nothing.
void shotHi(QWidget* view, const std::string& name, double scale);

// The first button titled so in the view's tree, the view itself first, then
// its children depth first in their order; null for none.
QAbstractButton* guideButton(const QString& title, QWidget* view);

} // namespace vintor::SelfTest

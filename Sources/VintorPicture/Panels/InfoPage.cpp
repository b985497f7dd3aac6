#include "VintorPicture/Panels/InfoPage.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QLabel>

namespace vintor {

InfoTab::InfoTab(QWidget* parent) : QWidget(parent) {}
void InfoTab::refresh() {}
QString InfoTab::colourText(uint32_t) { return {}; }
QString InfoTab::hexText(uint32_t) { return {}; }
QString InfoTab::placeText(int64_t, int64_t) { return {}; }
QString InfoTab::selectionText(int64_t, int64_t, int64_t, int64_t) { return {}; }
QString InfoTab::pictureText(int64_t, int64_t, double) { return {}; }
void InfoTab::resizeEvent(QResizeEvent*) {}
void InfoTab::placeControls() {}

} // namespace vintor

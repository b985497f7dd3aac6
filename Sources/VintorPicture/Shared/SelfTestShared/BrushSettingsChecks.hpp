#pragma once

// The Brush Settings checks: the sheet's model as data (its seven pages and
// their rows, values set through rows, a stroke of the size set, pages turned
// off and on, Color Dynamics, Texture from a pattern, the Dual Brush, the
// preview stroke), the pages the Clone Stamp is not offered, and Cancel
// putting the brush back. One report section of three checks.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

namespace BrushSettingsJudging {

// Pages 0 to 6 in order: the rows of pages 0, 1, 2, 3 and 6 are named as
// expected, page 4 has three rows and page 5 four, and no page has an id twice.
bool sectionsRight(const std::vector<std::vector<BrushSettingItem>>& pages);
// The Size row of the tip page is a slider from 1 to 2000 in " px".
bool sizeRowExpected(const std::optional<BrushSettingItem>& row);
// A stroke 20 rows thick, give or take 2, recorded as "Brush".
bool strokeRight(int64_t darkRows, const std::string& undoTitle);
// Every seventh pixel in row order whose luminance is at most 199.
int64_t darkSamples(const Bitmap32& preview);
// A 320 x 80 preview with at least 21 dark samples, after exactly five changes.
bool previewRight(const Bitmap32& preview, int64_t changes);
// The brush's texture is the last pattern offered, by name and by grain.
bool textureChosen(const std::vector<Fills::Pattern>& patterns, const BrushSettings& brush);

} // namespace BrushSettingsJudging

} // namespace vintor::SharedChecks

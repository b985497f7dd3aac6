#pragma once

// How the Fill and Stroke dialogs read their typed fields, without widgets:
// the opacity as a percentage and the stroke's line width. An unreadable
// field never brings a message; it falls back to its default.

#include <string_view>

namespace vintor::FillStrokeEntry {

// The percentage typed into an opacity field as an opacity 0-255. Blanks
// are trimmed; a decimal point or comma and a trailing "%" are accepted
// ("12.5", "50 %"). Below 1 gives 0 %, above 100 gives 100 %, and a text
// that is not a number gives 100 %. 50 % is 127, 100 % is 255.
int opacity(std::string_view text);

// The line width typed into the Stroke dialog: spaces and tabs trimmed, ','
// read as '.', a text that is not a finite number gives 3, and the result
// is held within 1 ... 250.
double width(std::string_view text);

} // namespace vintor::FillStrokeEntry

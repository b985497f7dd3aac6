#pragma once

// The artboard checks: what New Artboard proposes, Artboard from Layers, New
// Artboard placing boards side by side and growing the canvas, undoing each,
// the rule for a board's size, Artboards to Files with two boards of one name,
// and the dialog's words. One report section.

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

} // namespace vintor::SharedChecks

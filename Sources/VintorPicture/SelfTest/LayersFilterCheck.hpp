#pragma once

// The Layers panel's filter on a real window. It reads the panel's own rows,
// a widget, so it lives beside the harness rather than with the widget-free
// shared scripts.

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

} // namespace vintor::SharedChecks

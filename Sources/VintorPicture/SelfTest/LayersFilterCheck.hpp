#pragma once

// The Layers panel's filter on a real window. It reads the panel's own rows,
// a widget, so it lives beside the harness rather than with the widget-free
// shared scripts.

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

// The Layers panel's filter by Kind, Name, Mode and Attribute, its switch,
// and its names and tips as data, on a picture with a closed group.
void layersFilter(CheckDriver& driver);

} // namespace vintor::SharedChecks

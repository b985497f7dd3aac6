#pragma once

// Help > About: the program's name, version, build and maker over the front
// window.

namespace vintor::AboutBox {

void show();

} // namespace vintor::AboutBox

#pragma once

// The window chrome in one include: the toolbox with its colour wells, the
// options bar and the status bar.

#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"

#pragma once

// The release module's folder while no test has configured it. Unconfigured,
// the module keeps its log and settings in the temporary folder itself, where
// they would outlive the run; the test main gives it a folder of the run's own.

#include "VintorRelease/Release.hpp"

#include <string>

namespace vintor::AppTests {

// Named once by the test main, inside the run's own home.
inline std::string& releaseHome() {
    static std::string folder;
    return folder;
}

// The release module as the run starts it: unconfigured, writing in the run's own folder.
inline void unconfigureRelease() { ReleaseApp::configure("", "", "", "", releaseHome(), false); }

} // namespace vintor::AppTests

// The windows the benchmarks open keep settings, recent files and recovery copies as
// the editor does; here they go to a folder of the run's own, gone at its end, so a
// benchmark never writes into the user's folders nor reads the user's settings.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct RunHome {
    std::filesystem::path folder;

    RunHome() {
        std::error_code failed;
        const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
        std::string pattern = ((failed ? std::filesystem::path("/tmp") : base) / "vintor-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        folder = pattern;
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const std::filesystem::path place = folder / variable;
            std::filesystem::create_directories(place, failed);
            ::setenv(variable, place.c_str(), 1);
        }
    }
    ~RunHome() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const RunHome runHome;

} // namespace

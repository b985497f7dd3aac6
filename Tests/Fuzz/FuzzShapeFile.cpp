// Reads any bytes as a custom shape's ".shape" file in a library folder of
// its own: the listing never fails, holds the built-in shapes first and the
// file at most once, and what it lists is the file's text trimmed and valid.
// The first bytes also serve as a shape's name for its safe file name.

#include "FuzzInput.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vintor;

namespace {

constexpr const char* target = "FuzzShapeFile";

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const std::filesystem::path& shapeFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = fuzz::inputPath("fuzz-shapes-", "");
        std::filesystem::create_directories(made);
        std::atexit([] { std::filesystem::remove_all(fuzz::inputPath("fuzz-shapes-", "")); });
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ShapeLibrary::testFolder = shapeFolder();
    fuzz::writeInput(shapeFolder() / "fuzzed.shape", data, size, target);

    const std::vector<ShapeLibrary::Entry> all = ShapeLibrary::all();
    const std::vector<CustomShapes::Shape>& builtIn = CustomShapes::builtIn();
    fuzz::check(all.size() == builtIn.size() || all.size() == builtIn.size() + 1, target, "one file lists once or not");
    for (size_t i = 0; i < builtIn.size() && i < all.size(); ++i)
        fuzz::check(all[i].name == builtIn[i].name && all[i].data == builtIn[i].data && !all[i].mine, target,
                    "the built-in shapes come first");

    const std::optional<std::string> read = ShapeLibrary::fileData(bytes);
    fuzz::check((all.size() > builtIn.size()) == read.has_value(), target, "the listing follows the file's rules");
    if (read) {
        const ShapeLibrary::Entry& own = all.back();
        fuzz::check(own.mine && own.name == "fuzzed" && own.data == *read, target, "the own shape as read");
        fuzz::check(!read->empty() && !isWhite(read->front()) && !isWhite(read->back()), target, "the text trimmed");
        fuzz::check(ShapeLibrary::valid(*read), target, "a listed shape is valid");
        fuzz::check(bytes.find(*read) != std::string_view::npos, target, "the text is the file's own");
    }

    const std::string name(bytes.substr(0, 64));
    const std::string safe = ShapeLibrary::safe(name);
    fuzz::check(!safe.empty() && safe.find_first_of("/:\\?%*|\"<>") == std::string::npos, target, "a safe name");
    fuzz::check(safe.front() != ' ' && safe.front() != '\t' && safe.back() != ' ' && safe.back() != '\t', target,
                "the safe name trimmed");
    return 0;
}

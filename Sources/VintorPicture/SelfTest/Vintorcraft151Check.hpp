#pragma once

// What the check of the product's name and its native files reads from the
// desktop's own tools: GIO's answers about a file's type and the programs
// registered for a type, and a layer's opacity written as a number's text.

#include <string>
#include <string_view>
#include <vector>

namespace vintor::SelfTest::Vintorcraft151 {

// The content type in the output of "gio info -a standard::content-type";
// empty when it names none.
std::string contentType(std::string_view gioInfo);

// The programs "gio mime <type>" lists: the default one's desktop id (empty
// when it has none) and the registered ones', in its order.
struct TypeApps {
    std::string defaultApp;
    std::vector<std::string> registered;
};
TypeApps typeApps(std::string_view gioMime);

// The shortest text that reads back as the number, with ".0" for a whole
// number: 0.75 gives "0.75", 1 gives "1.0".
std::string doubleText(double value);

} // namespace vintor::SelfTest::Vintorcraft151

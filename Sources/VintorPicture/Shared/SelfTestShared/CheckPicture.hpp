#pragma once

// A picture as the recovery copies keep it, without a window: the document,
// the name it was shown under and, for a picture that had a file, that file.
// The shared check scripts make these by hand to ask what the program would
// call such a picture.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vintor {
class Document;
}

namespace vintor::SharedChecks {

struct CheckPicture {
    std::shared_ptr<Document> doc;
    std::string recoveryName;
    std::optional<std::filesystem::path> recoveryURL;
};

} // namespace vintor::SharedChecks

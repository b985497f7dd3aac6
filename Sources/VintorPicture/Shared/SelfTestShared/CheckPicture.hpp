#pragma once

// A picture as the recovery copies keep it, without a window: the document,
// the name it was shown under and, for a picture that had a file, that file.
// The shared check scripts make these by hand to ask what the program would
// call such a picture.

#include "VintorPicture/Shared/Files/RecoveryDocument.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vintor::SharedChecks {

class CheckPicture : public RecoveryDocument {
public:
    CheckPicture(std::shared_ptr<Document> picture, std::string name, std::optional<std::filesystem::path> url)
        : RecoveryDocument(std::move(picture)), name(std::move(name)), url(std::move(url)) {}

    std::string recoveryName() const override { return name; }
    std::optional<std::filesystem::path> recoveryURL() const override { return url; }

    std::string name;
    std::optional<std::filesystem::path> url;
};

} // namespace vintor::SharedChecks

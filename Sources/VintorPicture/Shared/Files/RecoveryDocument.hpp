#pragma once

// What the recovery copies see of an open picture. Copies are kept per
// picture object and must not keep a picture alive, so each picture carries
// a token whose weak references tell whether it still exists.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vintor {

class Document;

class RecoveryDocument {
public:
    // The engine picture.
    std::shared_ptr<Document> doc;
    // The name the user sees.
    virtual std::string recoveryName() const = 0;
    // The picture's own file; none for a picture never saved.
    virtual std::optional<std::filesystem::path> recoveryURL() const = 0;

    // Expires when this object is destroyed.
    std::weak_ptr<const void> lifetime() const { return alive; }

protected:
    RecoveryDocument() = default;
    explicit RecoveryDocument(std::shared_ptr<Document> picture) : doc(std::move(picture)) {}
    // A copy is another picture: it gets a token of its own.
    RecoveryDocument(const RecoveryDocument& other) : doc(other.doc) {}
    RecoveryDocument& operator=(const RecoveryDocument& other) {
        doc = other.doc;
        return *this;
    }
    virtual ~RecoveryDocument() = default;

private:
    std::shared_ptr<const void> alive = std::make_shared<char>(0);
};

} // namespace vintor

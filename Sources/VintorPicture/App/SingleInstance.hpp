#pragma once

// One editor per user and display. A launch that names files first offers
// them to the editor already running, which opens them; only when none
// answers does it start on its own and take over listening. The socket sits
// in the user's private runtime folder and only the user may connect, and a
// lock file beside it decides which of two editors starting together listens.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vintor {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Files = std::vector<std::filesystem::path>;

    // The socket for this user and display in the private runtime folder;
    // empty when there is no such folder.
    static QString defaultPath();

    explicit SingleInstance(QString path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Offers the files, made absolute, to the editor listening at the path.
    // True once it confirmed it took them. Blocks for at most waitMs; needs
    // no event loop.
    bool handOff(const Files& files, int waitMs = 5000) const;
    // Takes the lock that makes this process the one to listen; false while
    // another live process holds it.
    bool claim();
    // A launch with files: hands them over, or claims the place, retrying
    // for a while when another editor is still starting. True when handed over.
    bool handOffOrClaim(const Files& files, int startingWaitMs = 3000);
    // Listens (after claim) and calls onFiles on this thread with each
    // launch's files. False when the socket cannot be made.
    bool listen(std::function<void(const Files&)> onFiles);
    bool listening() const;

    // The message a launch sends, and what reading one gives: nothing while
    // it is incomplete, the files when complete (relative paths are
    // dropped), an error when it is not such a message or too long.
    static QByteArray message(const Files& files);
    struct Reading {
        bool complete = false;
        bool invalid = false;
        Files files;
    };
    static Reading read(const QByteArray& received);

    static constexpr qsizetype maxMessage = 1024 * 1024;
    static constexpr int connectionTimeoutMs = 5000;

private:
    void accept();

    QString path;
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr;
    std::function<void(const Files&)> onFiles;
};

} // namespace vintor

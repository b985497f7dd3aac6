/*
 * Carries the files of a new launch over a local socket to an editor already running, or makes
 * this process the one that listens. handOffOrClaim alternates between handOff and claim until one
 * succeeds or the time is up; listen works only once claim holds the lock, and accept then reads
 * each connection. message and read are two ends of one format, so a change to one needs the same
 * change in the other.
 */
#include "VintorPicture/App/SingleInstance.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <utility>

namespace vintor {

namespace {

// The message: this line, then each path's bytes followed by a NUL (paths
// cannot hold one), then one more NUL. The answer is one line.
constexpr char magic[] = "vintorcraft-picture open 1\n";
constexpr char answer[] = "opened\n";

// Wayland's display wins over X11's. Characters other than letters, digits, '.' and '-' become
// '_', so a slash in the variable cannot lead out of the folder: ":0" gives "_0", while
// "wayland-0" stays as it is.
QString displayName() {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qgetenv("DISPLAY");
    QString name;
    for (char c : display.right(32))
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? QChar(c) : QChar('_');
    return name;
}

} // namespace

QString SingleInstance::defaultPath() {
    // Qt makes sure the folder belongs to this user and no one else may enter it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // handOff and claim both refuse an empty path.
    if (folder.isEmpty()) return {};
    const QString display = displayName();
    return folder + "/com.vintorcraft.picture" + (display.isEmpty() ? "" : "-" + display) + ".socket";
}

SingleInstance::SingleInstance(QString path, QObject* parent) : QObject(parent), path(std::move(path)) {}

SingleInstance::~SingleInstance() {
    // Runs before the members are destroyed, so the socket closes while the lock is still held and
    // no other editor can claim the place in between.
    if (server) server->close();
}

QByteArray SingleInstance::message(const Files& files) {
    QByteArray bytes(magic);
    for (const auto& file : files) {
        const std::string& native = file.native();
        // An empty path would read as the closing NUL, and a NUL inside one would split it in two.
        if (native.empty() || native.find('\0') != std::string::npos) continue;
        bytes.append(native.data(), qsizetype(native.size()));
        bytes.append('\0');
    }
    bytes.append('\0');
    return bytes;
}

// Parses from the first byte on every call, since accept passes all it has received so far.
// Neither flag set means that more bytes are needed.
SingleInstance::Reading SingleInstance::read(const QByteArray& received) {
    Reading reading;
    const qsizetype head = qsizetype(sizeof(magic) - 1);
    // Compares only as many bytes as have arrived: "vint" is still a possible start, while a first
    // byte other than 'v' is invalid at once.
    if (received.size() > maxMessage || !QByteArray(magic).startsWith(received.left(head))) {
        reading.invalid = true;
        return reading;
    }
    if (received.size() < head) return reading;
    qsizetype at = head;
    while (at < received.size()) {
        const qsizetype end = received.indexOf('\0', at);
        if (end < 0) break;
        if (end == at) {
            // The closing NUL must be the last byte.
            reading.invalid = end + 1 != received.size();
            reading.complete = !reading.invalid;
            if (reading.invalid) reading.files.clear();
            return reading;
        }
        std::filesystem::path file(std::string(received.constData() + at, size_t(end - at)));
        if (file.is_absolute()) reading.files.push_back(std::move(file));
        at = end + 1;
    }
    // No closing NUL yet: the paths found so far are dropped, and the next call finds them again.
    reading.files.clear();
    return reading;
}

bool SingleInstance::handOff(const Files& files, int waitMs) const {
    if (path.isEmpty()) return false;
    Files absolute;
    for (const auto& file : files) {
        std::error_code error;
        // Resolved here because the listening editor may have another working directory, and read
        // drops relative paths.
        auto full = std::filesystem::absolute(file, error);
        absolute.push_back(error ? file : full);
    }
    const QByteArray bytes = message(absolute);
    if (bytes.size() > maxMessage) return false;
    QElapsedTimer clock;
    clock.start();
    // What remains of waitMs, but at least 1: Qt takes a timeout of -1 as waiting without end.
    auto left = [&] { return std::max(1, waitMs - int(clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(std::min(1000, waitMs))) return false;
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left())) return false;
    QByteArray reply;
    while (reply.size() < qsizetype(sizeof(answer) - 1)) {
        // The answer may come in pieces. A closed connection or a timeout ends the loop with a
        // short reply, which then fails the comparison below.
        if (!socket.waitForReadyRead(left())) break;
        reply += socket.readAll();
    }
    socket.abort();
    return reply == answer;
}

bool SingleInstance::claim() {
    if (path.isEmpty()) return false;
    // Claiming again while holding the lock succeeds without touching the lock file.
    if (lock && lock->isLocked()) return true;
    lock = std::make_unique<QLockFile>(path + ".lock");
    // Never taken over as stale from a live process, however long it runs.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return true;
    lock.reset();
    return false;
}

// False covers two outcomes: this process took the lock and can listen, or the time ran out
// without it, and then listen refuses. The limit is checked only between rounds, so a handOff that
// blocks can make the whole call take longer than startingWaitMs.
bool SingleInstance::handOffOrClaim(const Files& files, int startingWaitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (handOff(files)) return true;
        if (claim()) return false;
        // Another editor holds the place but does not answer yet: it may be starting.
        if (clock.elapsed() > startingWaitMs) return false;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen(std::function<void(const Files&)> callback) {
    // Needs the lock from claim, and refuses a second call while a server exists.
    if (!lock || !lock->isLocked() || server) return false;
    onFiles = std::move(callback);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket file left is one a crashed editor left behind.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // The socket goes with the event loop, not after the application object.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Deleting the server also deletes the sockets it handed out, which are its children.
            // The null makes listening() false and lets the destructor skip the close.
            delete server;
            server = nullptr;
        });
    return true;
}

bool SingleInstance::listening() const { return server && server->isListening(); }

void SingleInstance::accept() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        auto timer = new QTimer(socket);
        timer->setSingleShot(true);
        // Drops a launch that connects but does not finish in time. The timer is the socket's
        // child and goes with it.
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            // Reads at most one byte past maxMessage: enough for read to call the message too
            // long, while the buffer stays bounded.
            received->append(socket->read(maxMessage + 1 - received->size()));
            const Reading reading = read(*received);
            if (reading.invalid) {
                socket->abort();
                return;
            }
            if (!reading.complete) return;
            // Bytes arriving after a complete message must not open the files a second time.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            // Sent before the files are opened, so the waiting launch is not held up by the
            // opening.
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
            // Opening may ask questions in a loop of its own: not inside this socket's signal.
            QTimer::singleShot(0, this, [this, files = reading.files] {
                if (onFiles) onFiles(files);
            });
        });
        timer->start(connectionTimeoutMs);
    }
}

} // namespace vintor

// A later launch hands its files to the editor already running: the message
// survives any path bytes, the listener takes only whole, well-formed
// messages, only one process listens, and nobody answering means no hand-off.

#include "VintorPicture/App/SingleInstance.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace vintor;
using Files = SingleInstance::Files;

namespace {

// Runs the event loop until done says so or ten seconds pass.
template <typename Done> void spinUntil(Done done) {
    // Running out of time is not reported, so the caller's own checks after the wait must catch
    // it. done is asked again after each round of events, and a round stops taking new events
    // after 20 ms.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A listening instance in a private folder, and what it was handed.
struct Listener {
    // Members are built in this order and destroyed in reverse: path needs the folder, instance
    // needs path, and the folder goes last, after the instance that uses a socket inside it.
    QTemporaryDir folder;
    QString path = folder.path() + "/editor.socket";
    SingleInstance instance{path};
    // One entry for each message taken, never cleared here, so its size is a running total over
    // several launches.
    std::vector<Files> handed;

    bool start() {
        // The claim comes first because listen refuses without it. The callback keeps this
        // pointer, so a started Listener must stay where it is.
        return instance.claim() && instance.listen([this](const Files& files) { handed.push_back(files); });
    }
};

// Hands files over from another thread, as a second process would, while this one serves.
bool handOffFromElsewhere(Listener& listener, const Files& files, size_t expectHanded) {
    std::atomic<bool> finished = false;
    bool taken = false;
    // handOff blocks while it waits to be served, and the serving happens in this thread's event
    // loop, so the call needs a thread of its own. taken can be a plain bool because it is written
    // before the atomic finished and read only once finished is seen.
    std::thread launch([&] {
        taken = SingleInstance(listener.path).handOff(files);
        finished = true;
    });
    // A refused hand-off will never add an entry, so the count is awaited only when taken is true.
    // expectHanded is the total so far: the second launch to one listener passes 2, not 1.
    spinUntil([&] { return finished && (!taken || listener.handed.size() >= expectHanded); });
    launch.join();
    return taken;
}

} // namespace

TEST(SingleInstance, MessageCarriesAnyPathBytesAndDropsRelativeOnes) {
    // Each pair is what is sent and what must come back. The bytes E9 FF are not valid UTF-8, so a
    // trip through decoded text would damage that path. An empty list still makes a complete
    // message, and dropping relative paths keeps the rest.
    const std::vector<std::pair<Files, Files>> cases = {
        {{}, {}},
        {{"/pictures/a.vcpic"}, {"/pictures/a.vcpic"}},
        {{"/with space/and\nnewline.png", "/latin1-\xE9\xFF.jpg", "/x/ü.vinpic"},
         {"/with space/and\nnewline.png", "/latin1-\xE9\xFF.jpg", "/x/ü.vinpic"}},
        {{"relative.png", "/kept.png", "../up.png"}, {"/kept.png"}},
    };
    for (const auto& [sent, got] : cases) {
        const auto reading = SingleInstance::read(SingleInstance::message(sent));
        EXPECT_TRUE(reading.complete);
        EXPECT_FALSE(reading.invalid);
        EXPECT_EQ(reading.files, got);
    }
}

TEST(SingleInstance, ReadingWaitsForTheWholeMessageAndRejectsOthers) {
    const QByteArray whole = SingleInstance::message({"/a.png", "/b.png"});
    // Each cut from 0 bytes to one short of the end must read as unfinished rather than bad, so a
    // message arriving in pieces is not refused early. No files show until the whole is there.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const auto reading = SingleInstance::read(whole.left(n));
        EXPECT_FALSE(reading.complete) << n;
        EXPECT_FALSE(reading.invalid) << n;
        EXPECT_TRUE(reading.files.empty()) << n;
    }
    QByteArray oversized = SingleInstance::message({"/a.png"});
    // Adding maxMessage bytes before the first slash puts the message over the limit however short
    // it was before.
    oversized.insert(oversized.indexOf('/'), QByteArray(SingleInstance::maxMessage, 'x'));
    // The explicit length 35 is 27 bytes of first line with its newline, 6 of path and 2 zero
    // bytes; without it the array would stop at the first zero.
    for (const QByteArray& bad : {QByteArray("GET / HTTP/1.1\r\n\r\n"), whole + "/c.png", whole + QByteArray(1, '\0'),
                                  QByteArray("vintorcraft-picture open 2\n/a.png\0\0", 35), oversized}) {
        const auto reading = SingleInstance::read(bad);
        EXPECT_TRUE(reading.invalid) << bad.left(40).toStdString();
        EXPECT_FALSE(reading.complete);
        EXPECT_TRUE(reading.files.empty());
    }
}

TEST(SingleInstance, HandsFilesToTheListeningInstanceAsAbsolutePaths) {
    Listener listener;
    ASSERT_TRUE(listener.start());
    EXPECT_TRUE(listener.instance.listening());
    // Only this user may connect.
    const auto permissions = QFile::permissions(listener.path);
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    const Files sent = {"/pictures/one.vcpic", "two words.png"};
    ASSERT_TRUE(handOffFromElsewhere(listener, sent, 1));
    ASSERT_EQ(listener.handed.size(), 1u);
    // The relative name comes back joined to the current directory, whereas message and read on
    // their own drop relative paths.
    EXPECT_EQ(listener.handed[0], (Files{"/pictures/one.vcpic", std::filesystem::current_path() / "two words.png"}));

    // A second launch is served the same way.
    ASSERT_TRUE(handOffFromElsewhere(listener, {"/pictures/three.gif"}, 2));
    ASSERT_EQ(listener.handed.size(), 2u);
    EXPECT_EQ(listener.handed[1], Files{"/pictures/three.gif"});
}

TEST(SingleInstance, IgnoresDamagedMessagesAndKeepsServing) {
    Listener listener;
    ASSERT_TRUE(listener.start());
    for (const QByteArray& junk :
         {QByteArray("hello\n"), SingleInstance::message({"/a.png"}) + "trailing", QByteArray("vintorcraft-picture")}) {
        std::atomic<bool> finished = false;
        // Checks in this thread are EXPECT and ADD_FAILURE, since an ASSERT would return from the
        // lambda before finished is set and leave the main thread spinning until its time limit.
        std::thread sender([&] {
            QLocalSocket socket;
            socket.connectToServer(listener.path);
            if (socket.waitForConnected(2000)) {
                socket.write(junk);
                socket.waitForBytesWritten(2000);
                // The listener drops a bad message without answering; a cut-short one ends with the sender.
                socket.waitForReadyRead(300);
                EXPECT_TRUE(socket.readAll().isEmpty());
            } else {
                ADD_FAILURE() << "no connection";
            }
            finished = true;
        });
        spinUntil([&] { return bool(finished); });
        sender.join();
    }
    // One more round handles events still queued after the last sender closed, before checking
    // that nothing was handed over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(listener.handed.empty());
    ASSERT_TRUE(handOffFromElsewhere(listener, {"/after.png"}, 1));
    ASSERT_EQ(listener.handed.size(), 1u);
    EXPECT_EQ(listener.handed[0], Files{"/after.png"});
}

TEST(SingleInstance, NoHandOffWhenNobodyAnswersAndALeftSocketIsReplaced) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/editor.socket";
    EXPECT_FALSE(SingleInstance(path).handOff({"/a.png"}, 1000));
    EXPECT_FALSE(SingleInstance(QString()).handOff({"/a.png"}, 1000));

    // A socket file whose editor ended without removing it.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Strictly less leaves room for the ending zero, which the zeroed address already holds after
    // the copied name.
    ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, nobody can accept a connection there.
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(left);
    ASSERT_TRUE(QFile::exists(path));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SingleInstance(path).handOff({"/a.png"}, 1000));
    // The limit is the 1000 ms allowed to handOff plus 500 ms of slack for a busy machine.
    EXPECT_LT(clock.elapsed(), 1500);

    SingleInstance instance(path);
    EXPECT_FALSE(instance.listen([](const Files&) {})) << "listening needs the claim";
    ASSERT_TRUE(instance.claim());
    std::vector<Files> handed;
    // The dead socket file still lies at this path, so listening has to replace it. The refused
    // listen above must not spoil this later one.
    ASSERT_TRUE(instance.listen([&](const Files& files) { handed.push_back(files); }));
    std::atomic<bool> finished = false;
    bool taken = false;
    std::thread launch([&] {
        taken = SingleInstance(path).handOff({"/b.png"});
        finished = true;
    });
    spinUntil([&] { return finished && (!taken || !handed.empty()); });
    launch.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(handed, std::vector<Files>{{"/b.png"}});
}

TEST(SingleInstance, OnlyOneProcessHoldsThePlace) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/editor.socket";
    // Held by pointer so the test can destroy it midway, which must release the lock.
    auto first = std::make_unique<SingleInstance>(path);
    SingleInstance second(path);
    ASSERT_TRUE(first->claim());
    // Claiming again while already holding the place succeeds.
    EXPECT_TRUE(first->claim());
    // The lock is per process, so another process is played by a second lock file of the same name.
    QLockFile other(path + ".lock");
    EXPECT_FALSE(other.tryLock(0));
    first.reset();
    EXPECT_TRUE(other.tryLock(0));
    EXPECT_FALSE(second.claim());
    other.unlock();
    // A failed claim is not final: the same object gets the place once the lock is free.
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstance, ALaunchWaitsForAStartingEditorThenClaimsWhenItNeverAnswers) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/editor.socket";
    // A held lock with no socket behind it plays an editor that has started but does not listen
    // yet.
    QLockFile starting(path + ".lock");
    ASSERT_TRUE(starting.tryLock(0));
    SingleInstance launch(path);
    QElapsedTimer clock;
    clock.start();
    // false only says that the files were not handed over. Whether the place was claimed shows in
    // listen: refused here while the lock is held elsewhere, accepted below after it is released.
    EXPECT_FALSE(launch.handOffOrClaim({"/a.png"}, 300));
    // The whole 300 ms must pass, as the editor holding the lock might still begin to answer.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_FALSE(launch.listen([](const Files&) {}));
    starting.unlock();
    EXPECT_FALSE(launch.handOffOrClaim({"/a.png"}, 300));
    EXPECT_TRUE(launch.listen([](const Files&) {}));
}

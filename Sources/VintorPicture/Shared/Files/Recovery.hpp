#pragma once

// Recovery copies of unsaved pictures. Writing the copies arrives with its own
// work; until then the input watch stamps the time of the last user input and
// nothing is ever being written, so quitting never waits.

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace vintor {

class Document;

namespace Recovery {

// The moment of the last mouse or key input.
extern std::chrono::steady_clock::time_point lastInput;
extern bool writing;
extern QTimer* timer;

// Installs the input watch (never removed) on the application.
void start();
// The repeating 5-second tick; outside the self-check mode.
void startTicking();
void tick(bool force);
// Offers to bring back copies left from an earlier run.
void offer();
// At quit: waits at most 5 s for a copy being written.
void waitForWriting();
// Drops the document's copy.
void forget(const Document* document);

// An open picture: its document and the name its window shows.
struct OpenPicture {
    std::shared_ptr<Document> doc;
    std::string name;
};
// Supplied by the document controller: the open pictures in its order.
extern std::function<std::vector<OpenPicture>()> pictureList;
// The open pictures, in the document controller's order; none before one is supplied.
std::vector<OpenPicture> openPictures();

} // namespace Recovery

} // namespace vintor

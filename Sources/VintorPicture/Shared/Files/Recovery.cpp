#include "VintorPicture/Shared/Files/Recovery.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace vintor::Recovery {

std::chrono::steady_clock::time_point lastInput = std::chrono::steady_clock::now();
bool writing = false;
QTimer* timer = nullptr;

namespace {

class InputWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            lastInput = std::chrono::steady_clock::now();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void start() {
    static InputWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance()) return;
    watch = new InputWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void startTicking() {
    delete timer;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5000);
    QObject::connect(timer, &QTimer::timeout, [] { tick(false); });
    timer->start();
}

void tick(bool) {}

void offer() {}

void waitForWriting() {}

void forget(const Document*) {}

std::function<std::vector<OpenPicture>()> pictureList;

std::vector<OpenPicture> openPictures() { return pictureList ? pictureList() : std::vector<OpenPicture>{}; }

} // namespace vintor::Recovery

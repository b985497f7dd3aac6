/*
 * Turns the event loop once without blocking, for queued work.
 */
#include "VintorPicture/SelfTest/Waits4.hpp"

#include <QCoreApplication>
#include <QEventLoop>

namespace vintor::SelfTest {

void handlePostedEventsOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace vintor::SelfTest

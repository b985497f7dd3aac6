#include "VintorPicture/Window/BatchWindows.hpp"

#include "VintorPicture/Window/PictureDocument.hpp"

#include <QLabel>
#include <QProgressBar>
#include <stdexcept>

// Being built.
namespace vintor::BatchSheet {

std::set<const void*> before;
QPointer<QWidget> progressWindow;
QPointer<QLabel> which;
QPointer<QProgressBar> bar;
QPointer<QWidget> startedOn;
QPointer<PictureDocument> shown;

void begin(const std::string&, int64_t, PictureWindowModel*) { throw std::logic_error("Being built."); }
PictureWindowController* show(std::shared_ptr<Document>) { throw std::logic_error("Being built."); }
void finished(int64_t) { throw std::logic_error("Being built."); }
void end() { throw std::logic_error("Being built."); }
std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource&, const std::string&) {
    throw std::logic_error("Being built.");
}
BatchWindows& windows() { throw std::logic_error("Being built."); }
void install() {}

} // namespace vintor::BatchSheet

namespace vintor {
void addBatchCommands(CommandRegistry&) {}
} // namespace vintor

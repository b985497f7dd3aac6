#include "VintorPicture/Dialogs/BatchSheet.hpp"

#include <stdexcept>

// Being built.
namespace vintor {

QPointer<QDialog> Batch::dialog;

void Batch::run(PictureWindowModel*) { throw std::logic_error("Being built."); }

std::function<std::optional<std::filesystem::path>(QWidget*, const QString&, const QString&)>
    BatchSheet::chooseFolder;

void BatchSheet::run(PictureWindowModel*) { throw std::logic_error("Being built."); }

BatchProgressWindow::BatchProgressWindow(const QString&, int64_t, QWidget* parent) : QDialog(parent) {}

} // namespace vintor

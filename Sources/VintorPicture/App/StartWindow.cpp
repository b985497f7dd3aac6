/*
 * Shows a window with buttons for a new picture, for opening one and for up to six recent files,
 * and turns the clipboard's picture into a new document. showNow makes the window on its first
 * call and reuses it through shown afterwards. showIfNothingOpen puts its checks off to a later
 * turn of the event loop, and closing the window with no document open asks the application to
 * terminate.
 */
#include "VintorPicture/App/Actions.hpp"
#include "VintorPicture/App/StartWindow.hpp"

#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/App/PictureDocument.hpp"
#include "VintorPicture/App/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vintor {

StartWindow* StartWindow::shown = nullptr;
int64_t StartWindow::untitled = 0;

// Builds the document by hand: one raster layer named "Background" that holds the bitmap and is
// made active, and only then the history's reset. A failed paste returns before the counter rises,
// so it uses up no "Untitled" number.
void StartWindow::pasteNewPicture() {
    const std::optional<PictureClipboard::Picture> clip = PictureClipboard::clipboardPicture();
    if (!clip || !clip->bitmap) {
        UI::beep();
        return;
    }
    // The clipboard's own position means nothing in a picture of its size.
    const Bitmap32& bitmap = *clip->bitmap;
    auto picture = std::make_shared<Document>(bitmap.w, bitmap.h, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = picture->newId();
    layer->name = "Background";
    layer->pixels->writeRect(0, 0, bitmap);
    picture->layers.push_back(layer);
    picture->active = layer;
    picture->history().reset("Paste");
    untitled += 1;
    picture->name = "Untitled-" + std::to_string(untitled);
    auto document = std::make_unique<PictureDocument>(picture);
    document->displayName = picture->name;
    // Kept because addDocument takes over the ownership; the windows are made and shown through
    // this pointer afterwards.
    PictureDocument* opened = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    opened->makeWindowControllers();
    opened->showWindows();
}

uint32_t StartWindow::savedBack() {
    // Only the low 32 bits count, and the top byte is forced to full: a stored 0x00336699 gives
    // 0xFF336699.
    if (auto stored = UserDefaults::standard().integer("back")) return uint32_t(*stored) | 0xFF000000u;
    return 0xFFFFFFFFu;
}

StartWindow::StartWindow() {
    setWindowTitle("Vintorcraft Picture");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(14);
    column->addWidget(Theme::label("Vintorcraft Picture", 22, Theme::text()));
    column->addWidget(Theme::label("Make a new picture or open one.", 13, Theme::dim()));
    auto* newButton = new QPushButton("New Picture…");
    auto* openButton = new QPushButton("Open…");
    QObject::connect(newButton, &QPushButton::clicked, [] { PictureDocumentController::shared().newDocument(); });
    QObject::connect(openButton, &QPushButton::clicked, [] { PictureDocumentController::shared().openDocument(); });
    column->addWidget(newButton);
    column->addWidget(openButton);
    const auto recent = RecentFiles::list();
    if (!recent.empty()) column->addWidget(Theme::label("Recent", 12, Theme::dim()));
    for (size_t i = 0; i < recent.size() && i < 6; ++i) {
        // A copy, since the click handler outlives the list.
        const std::filesystem::path file = recent[i];
        auto* button = new QPushButton(QString::fromStdString(file.filename().string()));
        // The button shows only the file name; the full path here tells apart files of the same
        // name.
        button->setToolTip(QString::fromStdString(file.string()));
        button->setFlat(true);
        QObject::connect(button, &QPushButton::clicked, [file] { AppDelegate::openFiles({file}); });
        column->addWidget(button);
    }
    column->addStretch(1);
    setCentralWidget(darkContainer(content));
    resize(560, 420);
    AppDelegate::installMenu(this);
}

void StartWindow::showNow() {
    if (!shown) shown = new StartWindow;
    bringToFront(shown);
}

void StartWindow::showIfNothingOpen() {
    // The last picture closing for a quit leaves nothing to show.
    if (PictureDocumentController::shared().quitting()) return;
    // Documents are counted in a later turn, so a picture opened in the meantime keeps the window
    // away.
    QTimer::singleShot(0, [] {
        if (SelfCheck::active()) return;
        if (!PictureDocumentController::shared().documents().empty()) return;
        showNow();
    });
}

void StartWindow::closeEvent(QCloseEvent* event) {
    // With no picture open the start window is the application's only window;
    // closing it quits, through the review of unsaved pictures.
    if (PictureDocumentController::shared().documents().empty()) {
        // The window stays up, so it is still there if quitting is called off. Termination starts
        // only after this handler has returned.
        event->ignore();
        QTimer::singleShot(0, [] { AppDelegate::terminate(); });
        return;
    }
    // Closing hides the window without deleting it, so shown stays valid for the next showNow.
    QMainWindow::closeEvent(event);
}

} // namespace vintor

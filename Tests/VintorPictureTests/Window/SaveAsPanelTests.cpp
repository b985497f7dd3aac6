// File > Save As with a name whose type the panel does not offer: the panel
// stays open and says where the picture can go, and never writes the name with
// a second extension; a name it offers is written as that type.

#include "AppTestSupport.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vintor::AppTests {

namespace {

namespace fs = std::filesystem;

// One white layer, and with layered a second one over it.
std::shared_ptr<Document> picture(bool layered) {
    auto doc = whitePicture(40, 30);
    if (layered) {
        auto top = std::make_shared<RasterLayer>();
        top->id = doc->newId();
        top->name = "Layer 1";
        top->pixels->fill(RectI(5, 5, 10, 10), 0xFF2040C0u);
        doc->layers.push_back(top);
    }
    return doc;
}

// What the panel showed after each name was typed and Return pressed.
struct Typed {
    bool stayedOpen = false;
    std::string note;
};

class SaveAsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        SavePanel::prepared.clear();
        VintorFile::fileExtension = "vcpic";
    }
    void TearDown() override {
        closeAllPictures();
        VintorFile::fileExtension = kept;
    }

    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }

    // Runs Save As on the picture and types each name into the real panel,
    // pressing Return; the panel is cancelled if it is still open after the last.
    std::vector<Typed> saveAs(PictureDocument& d, std::vector<std::string> names) {
        std::vector<Typed> seen;
        std::function<void()> type = [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return QTimer::singleShot(10, qApp, type);
            auto* field = panel->findChild<QLineEdit*>("fileNameEdit");
            if (!field) return panel->reject();
            if (!seen.empty()) {
                seen.back().stayedOpen = true;
                if (auto* note = panel->findChild<QLabel*>("refusal"); note && note->isVisible())
                    seen.back().note = note->text().toStdString();
            }
            if (names.empty()) return panel->reject();
            field->setText(QString::fromStdString(names.front()));
            names.erase(names.begin());
            seen.emplace_back();
            QTest::keyClick(field, Qt::Key_Return);
            // Still up: the next name, once the panel has shown its answer.
            if (panel->isVisible()) QTimer::singleShot(0, qApp, type);
        };
        QTimer::singleShot(0, qApp, type);
        d.saveAs();
        settle();
        return seen;
    }

    QTemporaryDir folder;
    const std::string kept = VintorFile::fileExtension;
};

} // namespace

TEST_F(SaveAsPanel, ANameOfAKindNotOfferedIsTurnedDownInThePanel) {
    const std::string layersNote = "A PNG image cannot keep this picture\u2019s layers. To keep them, end the name in "
                                   ".vcpic or .psd; for a flat copy, use File > Export > Export As\u2026";
    const struct Case {
        const char* shown;
        bool layered;
        std::vector<std::string> typed;
        // For each name typed: whether the panel stayed open, and what it said then.
        std::vector<Typed> seen;
        // The one file written, or none.
        std::string written;
        std::string type;
    } cases[] = {
        {"a layered picture typed work.png, then work.psd", true, {"work.png", "work.psd"},
         {{true, layersNote}, {false, ""}}, "work.psd", std::string(FileTypes::photoshop)},
        {"a layered picture typed WORK.JPG, then cancelled", true, {"WORK.JPG"},
         {{true, "A JPEG image cannot keep this picture\u2019s layers. To keep them, end the name in .vcpic or .psd; "
                 "for a flat copy, use File > Export > Export As\u2026"}},
         "", ""},
        {"a layered picture typed a drawing's name, then work", true, {"work.pdf", "work"},
         {{true, "Files ending in .pdf are not written here. End the name in .vcpic or .psd."}, {false, ""}},
         "work.vcpic", VintorFile::vcpicType},
        {"a flat picture typed work.png", false, {"work.png"}, {{false, ""}}, "work.png", std::string(FileTypes::png)},
        {"a flat picture typed work.webp", false, {"work.webp"},
         {{true, "Files ending in .webp are not written here. End the name in .vcpic, .psd, .png, .jpg, .tif, .heic, "
                 ".gif or .bmp."}},
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture(c.layered)));
        d->fileURL = path("work.vcpic");
        const std::vector<Typed> seen = saveAs(*d, c.typed);
        ASSERT_EQ(seen.size(), c.seen.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].stayedOpen, c.seen[i].stayedOpen) << c.typed[i];
            EXPECT_EQ(seen[i].note, c.seen[i].note) << c.typed[i];
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, c.written.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.written});
        if (!c.written.empty()) {
            EXPECT_EQ(d->fileURL, path(c.written));
            EXPECT_EQ(d->fileType, c.type);
            fs::remove(path(c.written));
        }
        closeAllPictures();
    }
}

// Prepared answers stand for names typed into the panel: a turned-down one is
// passed over for the next, and with none left the panel is cancelled.
TEST_F(SaveAsPanel, PreparedNamesAreTurnedDownAsTypedOnes) {
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture(true)));
    SavePanel::prepared = {path("poster.png"), path("poster.tif")};
    d->saveAs();
    EXPECT_TRUE(SavePanel::prepared.empty());
    EXPECT_FALSE(fs::exists(path("poster.png.vcpic")));
    EXPECT_FALSE(fs::exists(path("poster.png")));
    EXPECT_FALSE(d->fileURL);
    SavePanel::prepared = {path("poster.png"), path("poster.psd")};
    d->saveAs();
    EXPECT_TRUE(fs::exists(path("poster.psd")));
    EXPECT_EQ(d->fileURL, path("poster.psd"));
}

// A layered picture typed Poster.gif is written as a flat GIF copy, the
// window keeping its own file; a flat picture's listed GIF is its file.
TEST_F(SaveAsPanel, AGifNameTypedForALayeredPictureWritesAFlatCopy) {
    for (const bool layered : {true, false}) {
        SCOPED_TRACE(layered ? "layered" : "flat");
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture(layered)));
        d->fileURL = path("work.vcpic");
        const std::vector<Typed> seen = saveAs(*d, {"Poster.gif"});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen[0].stayedOpen);
        EXPECT_FALSE(fs::exists(path("Poster.gif.vcpic")));
        std::ifstream in(path("Poster.gif"), std::ios::binary);
        char head[6] = {};
        in.read(head, 6);
        EXPECT_EQ(std::string(head, 6), "GIF89a");
        EXPECT_EQ(d->fileURL, path(layered ? "work.vcpic" : "Poster.gif"));
        fs::remove(path("Poster.gif"));
        closeAllPictures();
    }
}

} // namespace vintor::AppTests

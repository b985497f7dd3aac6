#pragma once

// The inspector's Info page: the composited colour under the pointer with its
// hex code and a chip, the pointer's pixel position, the selection's bounds and
// the picture's size in pixels and inches.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;

namespace vintor {

class FilledView;
class PictureWindowModel;

class InfoTab : public QWidget {
    Q_OBJECT
public:
    explicit InfoTab(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    QLabel* colourLine = nullptr;
    QLabel* hexLine = nullptr;
    QLabel* place = nullptr;
    QLabel* selection = nullptr;
    QLabel* picture = nullptr;
    FilledView* chip = nullptr;
    // The last colour read (0xAARRGGBB); none off the picture.
    std::optional<uint32_t> under;

    // Rewrites the five lines and the chip from the window's pointer and document.
    void refresh();

    // The read-out texts, apart from the widgets.
    static QString colourText(uint32_t pixel);
    static QString hexText(uint32_t pixel);
    static QString placeText(int64_t x, int64_t y);
    static QString selectionText(int64_t x, int64_t y, int64_t w, int64_t h);
    static QString pictureText(int64_t w, int64_t h, double ppi);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
};

} // namespace vintor

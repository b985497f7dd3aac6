#pragma once

// The inspector's Histogram page: the picture's or the active layer's levels
// for one channel with their figures. Counts run on the one histogram worker;
// requests after edits wait and collapse into one, a hidden page only notes
// that it is out of date, and results a newer refresh overtook are dropped.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

namespace vintor {

class HistogramView;
class PictureWindowModel;

class HistogramTab : public QWidget {
    Q_OBJECT
public:
    explicit HistogramTab(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    QComboBox* channelPopup = nullptr;
    QComboBox* sourcePopup = nullptr;
    QToolButton* again = nullptr;
    HistogramView* graph = nullptr;
    QLabel* stats = nullptr;
    // 0 RGB, 1 red, 2 green, 3 blue, 4 luminosity.
    int64_t channel = 0;
    // 0 the whole picture, 1 the active layer.
    int64_t source = 0;
    std::optional<std::vector<int64_t>> data;
    struct Figures {
        double mean = 0;
        double std = 0;
        int64_t median = 0;
        int64_t pixels = 0;
    } numbers;
    // The latest refresh started, and the one whose result is shown.
    int64_t generation = 0;
    int64_t finished = 0;
    // The pending delayed refresh; running while one waits.
    QTimer* queued = nullptr;
    bool stale = false;
    // Results shown so far.
    int64_t shows = 0;

    // How long refreshSoon waits after the last request.
    static constexpr int soonMilliseconds = 450;

    void refresh();
    void refreshSoon();
    void againClicked();
    void placeControls();
    void showCounts(const std::vector<std::vector<int64_t>>& counts, int64_t k, const std::optional<std::string>& what);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseChannel(int64_t index);
    void chooseSource(int64_t index);
    void clearShown();
};

} // namespace vintor

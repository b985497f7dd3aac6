#pragma once

// The Export As sheet: edits one ExportJob (type, quality, output size),
// keeps a preview of the encoded file up to date in the background and on
// Export hands the finished bytes to whoever opened it.

#include "VintorPicture/Shared/Files/ExportJob.hpp"

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;

namespace vintor {

class ChoiceControl;
class SliderField;

class ExportSheet : public QDialog {
    Q_OBJECT
public:
    // Builds the controls; starts no preview (update() does).
    ExportSheet(std::shared_ptr<const Bitmap32> flat, double dpi, uint32_t matte, QWidget* parent = nullptr);
    ~ExportSheet() override;

    ExportJob job;
    ChoiceControl* formatButtons = nullptr;
    QLabel* preview = nullptr;
    QLabel* sizeText = nullptr;
    SliderField* qualityField = nullptr;
    QLineEdit* wBox = nullptr;
    QLineEdit* hBox = nullptr;
    SliderField* scale = nullptr;
    // The encoded file of the last preview shown, and the generation it was made for.
    std::optional<std::vector<uint8_t>> bytes;
    int64_t bytesGeneration = -1;
    // Raised at every change of the job.
    int64_t generation = 0;
    // True while the sheet sets its own controls.
    bool quiet = false;
    // Called once, on Export, with the file's bytes and its type identifier.
    std::function<void(const std::vector<uint8_t>& bytes, const std::string& type)> onExport;
    // Previews shown.
    int64_t previews = 0;
    // Previews started, and finished ones dropped because the job had changed.
    int64_t encodes = 0;
    int64_t dropped = 0;
    // Fires 0.15 s after the last change.
    QTimer* previewTimer = nullptr;

    static constexpr int previewDelay = 150;

    // Shows or hides the quality field and schedules a preview of the new generation.
    void update();
    // from is the control that caused it (it keeps its own text), or null.
    void setSize(int64_t w, int64_t h, QObject* from);
    // The action of wBox and hBox.
    void sizeTyped(QLineEdit* field);
    // Export…: closes the sheet and hands over the bytes, encoding them
    // under the busy sheet when no preview of the current job is at hand.
    void ok();
    // Cancel: closes the sheet and does nothing else.
    void cancel();

    // The preview of the current generation, on a worker thread (the timer's action).
    void startPreview();

protected:
    void reject() override { cancel(); }

private:
    void previewArrived(int64_t g, std::optional<ExportJob::Preview> result, QImage image, const std::string& failure);
};

} // namespace vintor

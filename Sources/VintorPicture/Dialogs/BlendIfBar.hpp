#pragma once

// One Blend If bar (a ramp from black to the channel's tint with the black
// and white sliders under it) and the Blend If block of the Layer Style
// dialog's Blending Options page.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/BlendIf.hpp"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QVBoxLayout;

namespace vintor {

class BlendIfBar : public QWidget {
    Q_OBJECT
public:
    explicit BlendIfBar(QWidget* parent = nullptr);

    BlendIfSliders points;
    // The colour at the ramp's right end.
    QColor tint = Qt::white;
    // Run after every drag step.
    std::function<void()> changed;
    // The handle being dragged; -1 when none.
    int drag = -1;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

struct BlendIfBars {
    QPointer<BlendIfBar> thisLayer;
    QPointer<BlendIfBar> underlying;
    QPointer<QComboBox> channel;
};

// Adds the block (title, channel pop-up, the two bars, help) to the stack.
// Every drag gives the layer a new copy of its ranges (none once they are all
// open), then calls edited; choosing a channel changes nothing of the layer.
BlendIfBars addBlendIfBlock(QVBoxLayout& stack, const LayerPtr& layer, std::function<void()> edited);

} // namespace vintor

#pragma once

// The picture view: draws the document through the display cache at the
// current zoom, pan and view rotation. Its geometry is one ViewState; every
// map and view change goes through it. Its events go to its CanvasInput, which
// calls back through CanvasInputHost; the scroll bars, quick menu and brush
// popover are its companions.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasExtras.hpp"
#include "VintorPicture/Canvas/CanvasInput.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace vintor {

class PictureWindowModel;
class Tool;
struct PointerInfo;
struct ToolOverlay;

class CanvasView : public QWidget, public CanvasInputHost {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    PictureWindowModel* host = nullptr;
    std::unique_ptr<Display> display;
    // The canvas's pointer, pen, wheel, gesture and key input; owned by the canvas.
    CanvasInput* input = nullptr;
    // The quick menu and brush popover of the right button.
    CanvasMenus menus{this};
    // The tool holding the mouse; null between presses.
    Tool* pressTool() const { return input->pressTool(); }
    // The pen's eraser end is near the tablet.
    bool eraserTip() const { return input->eraserTip(); }
    // The pointer as the canvas last showed it, in unturned view points; none
    // while the pointer is away.
    std::optional<QPointF> mouse() const { return shownPointer; }
    // The scroll bars, made on first use; null until then.
    CanvasScrollers* scrollers() const { return bars; }
    // The grid and guides over the area (view points), as the canvas draws them; public for
    // the self-check's picture of them alone.
    void drawGridAndGuides(QPainter& painter, const QRectF& area) const;
    // A guide being dragged out of a ruler or moved, drawn as a preview.
    std::optional<Guide> guidePreview;
    // The index of the guide being moved; -1 for none.
    int64_t movingGuide = -1;
    // A selection a tool shows while making it, in place of the document's.
    SelectionPtr previewSelection;
    // Dash phase of the marching ants, in points.
    double antsPhase = 0;
    // Width and height of the last quick-mask overlay drawn.
    std::pair<int64_t, int64_t> quickMaskSheet{0, 0};
    // Shared by all windows: selection edges hidden.
    static bool hideAnts;
    // Device rows a strip of a large upright picture holds when drawn side by side (below
    // the 96 that Qt would hand to its own pool); 0 draws it in one piece.
    int stripRows = 48;
    // How many strips the last large upright picture was drawn in.
    size_t stripsDrawn() const { return strips.size(); }
    // Large turned frames sampled by the engine's own sampler where it can; false leaves them to Qt.
    bool turnedSampling = true;
    // Whether the last large turned frame was.
    bool turnedSampled = false;
    // Sampled straight into the painter's image where it can; false fills a sheet laid by Qt.
    bool turnedIntoDevice = true;
    // Whether the last large turned frame was.
    bool turnedDrawnIntoDevice = false;
    // The backdrop left out where the engine's sampler lays opaque pieces; false fills it all.
    bool backdropAroundTurned = true;
    // Whether the last frame left any of it out.
    bool backdropLeftOut = false;

    // The view's geometry, kept in step with the widget and the document.
    const ViewState& viewState() const override;
    double zoom() const { return view.zoom; }
    double angle() const { return view.angle; }
    // The view point (unturned) where document (0, 0) is drawn.
    QPointF pan() const { return {view.pan.x, view.pan.y}; }
    // The view refits on every size or backing change.
    bool fit() const { return view.fit; }

    // Zoom from 0.01 to 64 keeping the document point under the anchor
    // (unturned view points; the centre when none) under it.
    void setZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void setPan(const QPointF& pan);
    void fitToView() override;
    // After the picture's size changed: the zoom kept, the picture centred,
    // unless at kept the picture no longer fits in the view; then fitted.
    void keepZoomOrFit(double kept);
    // Turns the view; the angle is brought into (-180, 180] in hundredths.
    void rotateTo(double degrees);
    void newDisplay();
    void selectionChanged();
    void updateScrollers();
    // A document rectangle in unturned view points.
    QRectF toView(const RectI& rect) const;
    // Repaints only where a document rectangle shows, turned with the view.
    void updateDocumentArea(const RectI& area);
    QPointF toDocument(const QPointF& viewPoint) const;
    QPointF toView(const QPointF& docPoint) const;
    // A point as seen on screen back into unturned view space.
    QPointF fromDisplay(const QPointF& screenPoint) const;
    // An unturned view point where it shows on screen.
    QPointF toDisplay(const QPointF& viewPoint) const;
    RectI visibleDocRect() const;
    // The document shown when there is no window controller (tests, previews).
    void setDocument(Document* document);
    // Redraws a rectangle of unturned view space, turned with the view.
    void setNeedsDisplay(const QRectF& rect);
    // The widget area a redraw of that unturned rectangle covers.
    QRect displayRect(const QRectF& rect) const;
    // Records where the pointer is shown and redraws the brush outline at
    // its old and new place and the rulers' pointer marks.
    void movePointer(const QPointF& viewPoint);
    // Shows the cursor of the tool in use (or of the pan in progress).
    void refreshCursor();
    // The window's tool, or the eraser in the brush's place while the pen's eraser end is in use.
    Tool* toolInUse() const;
    // The document's pixel coordinate pulled to the picture's edges and
    // centre, guides and grid within 7 points; none when nothing is near.
    std::optional<double> snapValue(double value, bool vertical, bool guides) const;

    // The selection shown: the preview, else the document's.
    SelectionPtr shownSelection() const;
    // The outline of a selection in document pixels: horizontal edge runs row
    // by row, then vertical ones column by column, each a sub-path.
    static QPainterPath outline(const Selection& selection);
    // The outline as a view shows it, in unturned view points, over what can be
    // seen. Magnified (a document pixel a point or more) it follows the pixels'
    // edges; zoomed out the selection is sampled once per view point and the
    // outline runs along the point grid, so its size is bounded by the screen.
    static std::vector<QLineF> viewOutline(const Selection& selection, const ViewState& view);
    // An artboard in unturned view space: its frame outlined 1 point wide in
    // the boards' outline colour, its name in dim 12-point type above it.
    static void drawArtboard(QPainter& painter, const ViewState& view, const Layer& board);
    // The quick-mask overlay colour (straight 0xAARRGGBB) of a mask value.
    static uint32_t quickMaskColour(uint8_t mask);
    // One tick of the marching ants.
    void antsTick();
    bool antsRunning() const { return antsTimer.isActive(); }
    // The ants phases (antsPhase / 2) held as drawn images for the present view
    // and selection.
    std::vector<int> antsPhasesHeld() const;
    // Draws the ants of axis-aligned lines with whole-pixel ends into an image, at a
    // phase in whole pixels, the pixels a 1-pixel aliased pen would draw.
    static void rasterAnts(QImage& image, const std::vector<QLineF>& lines, int phase);
    // Segments of the outline held for the present view and selection.
    size_t antsSegments() const { return antsLines.size(); }
    // How many chunk images the canvas has made for drawing; a chunk's image
    // is made once per version of the chunk.
    int64_t chunkImagesMade() const { return imagesMade; }

    // CanvasInputHost: what the input asks of the canvas and its window.
    void setPan(ViewPoint pan) override;
    void setZoom(double zoom, std::optional<ViewPoint> anchor) override;
    void movePointer(std::optional<ViewPoint> view) override;
    void showPointer(std::optional<ToolPoint> doc) override;
    void rightMouseDown(QPointF local, QPointF global) override;
    // A guide is picked up only with the move tool while guides are not locked.
    bool pickUpGuide(ViewPoint at) override;
    void moveGuide(ViewPoint at) override;
    void endGuide(ViewPoint at) override;
    std::optional<bool> guideAt(ViewPoint at) const override;
    bool hasWindow() const override { return host != nullptr; }
    Tool* windowTool() const override;
    Tool* brushTool() const override;
    Tool* eraserTool() const override;
    Tool* pointerTool(bool eraserTip) const override;
    bool hasSelection() const override;
    bool stopPlayback() override;
    void finishTool() override;
    void deselect() override;
    void clearPixels() override;
    void setBrushOpacity(double value) override;
    void changeBrushSize(bool bigger) override;
    void changeBrushHardness(bool harder) override;
    void swapColours() override;
    void toggleQuickMask() override;
    void defaultColours() override;
    const std::vector<ToolPtr>& toolboxTools() const override;
    Tool* toolForKey(const std::string& key, bool next) override;
    void selectTool(Tool* tool) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Document* document() const;
    // Brings the view's bounds, backing and picture size up to date without
    // refitting.
    void syncView() const;
    // View points per document pixel.
    double scale() const { return viewState().scale(); }
    QRectF canvasRect() const;
    enum class Change { pan, zoom, fit, rotate };
    void viewChanged(Change change);
    void scheduleIdle();
    // The brush outline hides while Space is held, during a pan and while a guide is dragged.
    bool outlineHidden() const;
    void drawOverlay(QPainter& painter, const ToolOverlay& overlay) const;
    // The checkerboard and the chunks of the picture P over the area A (document pixels D),
    // after `backdrop` (called once) has filled the backdrop but for the points it is given,
    // which the picture covers opaquely.
    void drawPicture(QPainter& painter, const QRectF& P, const QRectF& A, const RectI& D,
                     const std::function<void(const QRegion&)>& backdrop);
    void drawQuickMask(QPainter& painter, const Tiles& plane, const RectI& D, const QRectF& A, int64_t level);
    void drawSelection(QPainter& painter);
    void drawBrushOutline(QPainter& painter) const;
    std::optional<QRectF> outlineRect(const std::optional<QPointF>& p) const;
    // The chunk's image for drawing, made once per chunk version.
    const QImage& chunkImage(const DisplayImage& piece);
    // Every pixel of the piece's image is opaque; found once per chunk version.
    bool chunkOpaque(const DisplayImage& piece);
    // Takes the window's backing scale; refits in fit mode when it changed.
    void syncBacking();
    // The rulers mark the pointer and follow the view.
    void updateRulers() const;

    mutable ViewState view;
    CanvasScrollers* bars = nullptr;
    std::optional<QPointF> shownPointer;
    Document* shownDocument = nullptr;
    QTimer idle;
    // Fewer tiles than this waiting in view are composed in full at once; more are sketched first.
    static constexpr int64_t sketchLeast = 48;
    // The longest stretch of idle work replacing a sketch.
    static constexpr std::chrono::milliseconds sketchSlice{12};
    QTimer antsTimer;
    // What the held ants were made for; any change makes them anew.
    struct AntsKey {
        const Selection* selection = nullptr;
        double zoom = 0, panX = 0, panY = 0, angle = 0, backing = 0, width = 0, height = 0;
        bool operator==(const AntsKey&) const = default;
    };
    AntsKey antsKey() const;
    void dropAnts();
    // The ants of one phase drawn over the whole view as seen on screen; null
    // when such an image would be too large to keep.
    const QImage* antsImage(int phase);
    std::weak_ptr<Selection> antsFor;
    std::optional<AntsKey> antsMadeFor;
    std::vector<QLineF> antsLines;
    std::array<QImage, 4> antsImages;
    // Frames drawn since the outline was made: the first draws its lines directly
    // (unless they are set as pixels), since a view in motion would otherwise make
    // an image per frame for nothing.
    int antsFrames = 0;
    // The lines fall on whole device pixels: their images are made without a painter.
    bool antsRaster = false;
    struct ChunkImage {
        int64_t version = 0;
        QImage image;
        bool used = false;
        // Whether the whole image is opaque; none until asked.
        std::optional<bool> opaque;
    };
    std::unordered_map<const DisplayBitmap*, ChunkImage> chunkImages;
    int64_t imagesMade = 0;
    // The strips a large upright picture was last drawn in, kept for the next paint.
    std::vector<QImage> strips;
    // The sheet a large turned frame is sampled into, kept for the next.
    QImage turnSheet;
};

} // namespace vintor

#pragma once

// The free transform tool: a box round the active layer (or the selection)
// that is scaled, turned, distorted or warped and then applied as one step.
// The preview is drawn into the document itself, always afresh from the
// untouched copies taken when the transform began.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId transform{"transformTool", "transform"};

} // namespace Tools

class TransformTool : public Tool {
public:
    TransformTool();
    explicit TransformTool(const ToolEntry& row);

    // 0 free transform (a box), 1 distort, 2 perspective (four corners), 3 warp (a 4 x 4 grid).
    int64_t mode = 0;
    // The corners of modes 1 and 2 in the order of the box corners (-1, -1),
    // (1, -1), (1, 1), (-1, 1): the content's own top-left, top-right,
    // bottom-right and bottom-left. Document pixels.
    std::array<ToolPoint, 4> quad{};
    // quad as it was when the current drag began.
    std::array<ToolPoint, 4> quad0{};
    // The warp's Bezier control points, mesh[4 * row + column], row 0 at the top.
    std::array<ToolPoint, 16> mesh{};
    // mesh as it was when the current drag began.
    std::array<ToolPoint, 16> mesh0{};
    // A transform is under way.
    bool active = false;
    // Something changed since the transform began, so applying makes a step.
    bool changed = false;
    // The layer transformed; empty for a selection-only transform.
    std::weak_ptr<Layer> layer;
    // The untouched pixels of box, taken when the transform began.
    std::shared_ptr<Bitmap32> source;
    // Where source lies in the document.
    RectI box;
    // The layer's pixels with the transformed part taken out.
    std::shared_ptr<Tiles> rest;
    // The document's selection when the transform began.
    SelectionPtr selection0;
    // The text or shape settings, or the smart object's corners, when the transform began.
    std::shared_ptr<TextSpec> text0;
    std::shared_ptr<ShapeSpec> shape0;
    std::optional<Corners> smart0;
    // The selection over box as a picture (white, alpha the coverage).
    std::shared_ptr<Bitmap32> selSource;
    // The layer mask over box, and the mask with box cleared.
    std::shared_ptr<Bitmap32> maskSource;
    std::shared_ptr<Tiles> maskRest;
    // The paint-depth plane over box, and the plane with box cleared.
    std::shared_ptr<Bitmap32> depthSource;
    std::shared_ptr<Tiles> depthRest;
    // The layer's frame when the transform began; none for an artboard.
    std::shared_ptr<FrameSpec> frame0;
    // The free-mode box: centre, signed half width and half height (a
    // negative value mirrors that axis) and turn in radians, clockwise on screen.
    double cx = 0;
    double cy = 0;
    double hw = 0;
    double hh = 0;
    double angle = 0;
    // What the current drag holds. Free mode: 0-7 a handle, 8 inside, 9
    // outside. Other modes: a corner 0-3 or a grid point 0-15, 100 the inside.
    // -1 for nothing.
    int64_t grab = -1;
    // The pointer's document position at the press.
    ToolPoint from;
    // The box as it was at the press.
    double cx0 = 0;
    double cy0 = 0;
    double hw0 = 0;
    double hh0 = 0;
    double angle0 = 0;
    // A render is already posted.
    bool renderQueued = false;
    // The tool to go back to when the transform ends; null for the Move tool.
    Tool* returnTo = nullptr;
    // Only the selection outline is transformed.
    bool selectionOnly = false;
    // The preview shown through the canvas's cache while a handle is held, at
    // the cache's level and only over the view, the document left as it was.
    struct Preview {
        // The cache level the reduced copies are made for; -1 for none.
        int64_t level = -1;
        // source and rest at that level, made once a drag.
        std::shared_ptr<Bitmap32> source;
        std::shared_ptr<Tiles> rest;
        // The document's layers at that level, bottom first; the transformed one at `index`.
        std::vector<LayerPtr> layers;
        size_t index = 0;
        // The cache shows the layers instead of the document.
        bool shown = false;
    };
    Preview preview;
    // Why the last render kept the previous preview instead of drawing (a
    // result too large to hold); empty when it drew. Applying refuses while set.
    std::string renderFailure;

    // The eight handles of the box by their box coordinates; a handle's number is its index.
    static constexpr std::array<ToolPoint, 8> signs = {
        {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
    // The most pixels one render may make; a larger result keeps the last preview.
    static constexpr int64_t maxRenderPixels = 400'000'000;
    // What a render past maxRenderPixels tells the user.
    static constexpr const char* tooLargeMessage =
        "The transformed result would be too large to make: bring the corners closer, then apply.";

    // Tool
    std::string currentHint() const override;
    bool busy() const override { return active; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Applies an active transform when the window leaves the tool.
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::arrow; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool keyDown(const ToolKey& key) override;
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // Modes, handles and geometry

    // Switches a running transform to a mode, turning text, shapes and (for
    // the warp) smart objects into pixels; refuses going back to free and from
    // the warp to a quad.
    void setMode(int64_t newMode);
    // The free-mode part under a view point: 0-7 a handle, 8 inside, 9 outside.
    int64_t hit(ToolPoint view) const;
    // The corner or grid point under a view point, 100 inside the shape, or -1.
    int64_t hitShape(ToolPoint view) const;
    // The document position of a box point (sx, sy in -1...1).
    ToolPoint corner(double sx, double sy) const;
    // Moves every corner and grid point, from where the drag began or from where they are.
    void shiftAll(double dx, double dy, bool fromStart);
    // Where a document point of the untransformed content lands now.
    ToolPoint mapPoint(ToolPoint p) const;
    // The free-mode transform as a projective matrix.
    Matrix4x4 matrix() const;
    // A free-mode transform that only mirrors and turns by quarters at unit scale.
    struct Exact {
        int64_t quarters = 0;
        bool flipX = false;
        bool flipY = false;
    };
    std::optional<Exact> exact() const;
    // The free-mode map with the mirrors left out.
    ToolPoint unflipped(ToolPoint p) const;
    // The whole-pixel start of a span of length pixels centred on centre.
    static int64_t snap(int64_t length, double centre);

    // Targets, starting and ending

    // Starts a transform of the active layer; false after telling why.
    bool begin(Tool* returnTo);
    // Starts a transform of the selection outline alone.
    bool beginSelection(Tool* returnTo);
    // Ends the transform, keeping it as one step.
    void apply();
    // Ends the transform and puts the document back.
    void cancel();
    // Leaves the transform without committing.
    void end();
    // Mirrors by sx and sy and turns to degrees, applied at once.
    void quick(double sx, double sy, double degrees);
    // The selection over box as a bitmap: white with the coverage as alpha.
    static std::shared_ptr<Bitmap32> selectionPicture(const Selection& selection, const RectI& box);

    // Rendering

    // Redraws the canvas now and posts one render, unless one is already waiting.
    void queue();
    // Draws the current transform into the document; draft while a handle is held.
    void render(bool draft);
    // Shows the draft of the current geometry through the canvas's cache, at
    // its level and over the view only; false where that cannot show it truly
    // (masks, effects, depth, groups, text and shapes, a view at 100 % or more).
    bool previewInView(ToolHost& host);
    // Makes the reduced copies for the level; false where the preview does not apply.
    bool previewPrepare(ToolHost& host, int64_t level);
    // Fresh reduced copies at the press, so the drag's first step does not wait for them.
    void previewBegin();
    // The cache shows the document again and the reduced copies go.
    void dropPreview();
    // The document rectangle the transformed layer's pixels cover as shown:
    // the preview's (to a pixel of its level) while it shows, else the layer's.
    RectI shownBounds() const;
    // One bitmap of box (source when null) under the current transform; none
    // when there is nothing to transform or the homography fails.
    std::optional<Ops::Transformed> transformed(bool draft, const std::shared_ptr<Bitmap32>& bitmap = nullptr) const;
    // The text's settings under the current transform; needs text0.
    std::shared_ptr<TextSpec> textNow() const;
    // The shape under the current transform; needs shape0.
    std::shared_ptr<ShapeSpec> shapeNow() const;
    // A document-size selection whose coverage is the bitmap's alpha placed at
    // (x, y); none when it is empty.
    static SelectionPtr selectionOf(const Document& doc, const Bitmap32& bitmap, int64_t x, int64_t y);
};

} // namespace vintor

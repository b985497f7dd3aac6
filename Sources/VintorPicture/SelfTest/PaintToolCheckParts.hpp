#pragma once

// What the two painting-tool areas (the Pencil, Color Replacement and the
// Pattern Stamp; the Ruler and the Mixer Brush) share: their colours, real
// drags on the window's canvas, choosing a tool and the toolbox buttons the
// tools share.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

#include <QPointF>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

namespace vintor {

class PictureWindowModel;

namespace SelfTest {

constexpr uint32_t toolCheckWhite = 0xFFFFFFFFu;
constexpr uint32_t toolCheckBlack = 0xFF000000u;
constexpr uint32_t toolCheckRed = 0xFFE5484Du;
constexpr uint32_t toolCheckBlue = 0xFF2050D0u;

std::string toolCheckUndo(const QPointer<PictureWindowModel>& c);
// A drag on the window's canvas with pressure 1, then a short wait; nothing once the window has gone.
void toolCheckDrag(const QPointer<PictureWindowModel>& c, const CheckWindow& window, QPointF from, QPointF to,
                   int64_t steps);
void toolCheckSelect(const QPointer<PictureWindowModel>& c, ToolId tool);
// The ids, in toolbox order, of the tools sharing the button of the tool.
std::vector<std::string> toolCheckButton(const PictureWindowModel& c, ToolId tool);
std::string toolCheckJoined(const std::vector<std::string>& ids);
// Whether the ids hold the tool's.
bool toolCheckHas(const std::vector<std::string>& ids, ToolId tool);

} // namespace SelfTest

} // namespace vintor

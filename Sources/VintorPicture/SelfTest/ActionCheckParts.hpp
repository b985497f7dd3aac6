#pragma once

// What the two areas of recorded actions and Batch (the actions of 1.20, and
// the actions on this desktop over the shared code) set up alike: the run's
// own actions file, fresh folders of pictures, a batch into PNG files and the
// Batch command run with a failure noted, and the words of their lines.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vintor {

class PictureWindowModel;

namespace SelfTest {

// Every save of the action centre goes to this file from here on; whatever it held is gone.
void freshActionsFile(const std::filesystem::path& file);
// Each folder made anew, empty.
void freshFolders(const std::vector<std::filesystem::path>& folders);
// The picture as a PNG file at 72 pixels per inch; a file not written shows in what reads it.
void savedPng(const Bitmap32& picture, const std::filesystem::path& file);

// The action played on each picture directly in `in` (opened quietly), saved into `done` as
// PNG at quality 90, each named with the suffix.
BatchOptions pngBatch(const PictureActionPtr& action, const std::filesystem::path& in,
                      const std::filesystem::path& done, const std::string& suffix);
// The run from the host, or none; a run that throws is noted and counts nothing.
BatchResult runBatchNoted(const BatchOptions& options, PictureWindowModel* host);
// File > Automate > Batch… from the host, or none; an error it throws is noted.
void batchCommandNoted(PictureWindowModel* host);

// Each step's kind in order, "" for a missing step; none without an action.
std::vector<std::string> stepKinds(const PictureActionPtr& action);
// The parts with `between` between each two.
std::string joinedBy(const std::vector<std::string>& parts, const std::string& between);

} // namespace SelfTest
} // namespace vintor

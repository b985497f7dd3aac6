#pragma once

// What the Camera Raw check's two halves share beyond the develop measures:
// the render, the report's numbers and the two runs of checks.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Measures.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vintor {
class CheckDriver;
}

namespace vintor::SelfTest::cameraRaw117Parts {

using Develop::Measures::blue;
using Develop::Measures::blueOf;
using Develop::Measures::chroma;
using Develop::Measures::detail;
using Develop::Measures::deviation;
using Develop::Measures::green;
using Develop::Measures::greenOf;
using Develop::Measures::L;
using Develop::Measures::mean;
using Develop::Measures::red;
using Develop::Measures::redOf;
using Develop::Measures::Stream;
using Develop::Measures::testPicture;

// The mean luminance of every third pixel; 0 for none.
double avgL(const std::shared_ptr<const Bitmap32>& b);
// A number with a fixed count of decimals, whatever the locale.
std::string fixed(double v, int decimals);

// The whole source developed with fresh settings changed by change, in the
// given context or one with the source's diagonal; a zeroed picture when the
// render throws.
std::shared_ptr<Bitmap32> run(const std::function<void(DevelopSettings&)>& change, const DevelopSource& source,
                              const std::optional<DevelopContext>& context = std::nullopt);

// The engine checks, then the checks on the Camera Raw Filter's window.
void engineChecks(const std::shared_ptr<Bitmap32>& picture, Stream& random);
void windowChecks(CheckDriver& driver, const std::shared_ptr<Bitmap32>& picture);

} // namespace vintor::SelfTest::cameraRaw117Parts

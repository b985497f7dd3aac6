#pragma once

// Decoding a smart object's embedded file through the file readers; the
// default of SmartSource::decoder.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <memory>

namespace vintor::SmartObjects {

// The source's decoded picture, or none on any failure; never throws. Reads the
// source and changes nothing.
std::shared_ptr<Bitmap32> decode(const SmartSource& source);

} // namespace vintor::SmartObjects

#pragma once

// Layers the model tests of several areas share.

#include "VintorEngine/Model/Layers.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vintor::testpictures {

// An empty pixel layer with the given name and id.
inline std::shared_ptr<RasterLayer> raster(const std::string& name, int64_t id = 0) {
    auto l = std::make_shared<RasterLayer>();
    l->name = name;
    l->id = id;
    return l;
}

} // namespace vintor::testpictures

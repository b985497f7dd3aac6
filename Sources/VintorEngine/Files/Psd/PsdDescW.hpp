#pragma once

// A descriptor being written: items appended in call order to an in-memory
// stream, then written out whole with its class and item count.

#include "VintorEngine/Files/Psd/PsdWriter.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class PsdDescW final {
public:
    explicit PsdDescW(std::string cls);

    std::string cls;
    PsdWriter w;
    int64_t n = 0;

    // Items; each returns the descriptor so calls chain.
    PsdDescW& longItem(const std::string& key, int64_t v);
    PsdDescW& doubleItem(const std::string& key, double v);
    PsdDescW& unitFloat(const std::string& key, const std::string& unit, double v);
    PsdDescW& boolItem(const std::string& key, bool v);
    PsdDescW& enumerated(const std::string& key, const std::string& type, const std::string& value);
    PsdDescW& text(const std::string& key, const std::string& v);
    PsdDescW& object(const std::string& key, const PsdDescW& d);
    PsdDescW& colour(const std::string& key, uint32_t colour);
    PsdDescW& doubles(const std::string& key, const std::vector<double>& v);
    PsdDescW& list(const std::string& key, const std::vector<std::shared_ptr<PsdDescW>>& v);

    // Appends the finished descriptor to `to`.
    void write(PsdWriter& to) const;
};

} // namespace vintor

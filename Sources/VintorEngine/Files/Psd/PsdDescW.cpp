#include "VintorEngine/Files/Psd/PsdDescW.hpp"

namespace vintor {

// Stand-ins until the descriptor writer lands.
PsdDescW::PsdDescW(std::string cls) : cls(std::move(cls)) {}
PsdDescW& PsdDescW::longItem(const std::string&, int64_t) { return *this; }
PsdDescW& PsdDescW::doubleItem(const std::string&, double) { return *this; }
PsdDescW& PsdDescW::unitFloat(const std::string&, const std::string&, double) { return *this; }
PsdDescW& PsdDescW::boolItem(const std::string&, bool) { return *this; }
PsdDescW& PsdDescW::enumerated(const std::string&, const std::string&, const std::string&) { return *this; }
PsdDescW& PsdDescW::text(const std::string&, const std::string&) { return *this; }
PsdDescW& PsdDescW::object(const std::string&, const PsdDescW&) { return *this; }
PsdDescW& PsdDescW::colour(const std::string&, uint32_t) { return *this; }
PsdDescW& PsdDescW::doubles(const std::string&, const std::vector<double>&) { return *this; }
PsdDescW& PsdDescW::list(const std::string&, const std::vector<std::shared_ptr<PsdDescW>>&) { return *this; }
void PsdDescW::write(PsdWriter&) const {}

} // namespace vintor

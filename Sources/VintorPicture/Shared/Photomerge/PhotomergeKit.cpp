#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"

namespace vintor::PhotomergeKit {

int64_t panoramas = 0;
int64_t lastMoved = -1;

// Being built.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> none;
    return none;
}
const std::vector<Titled>& blendMethods() {
    static const std::vector<Titled> none;
    return none;
}
const Titled& browse() {
    static const Titled none;
    return none;
}
const Titled& addOpen() { return browse(); }
const Titled& remove() { return browse(); }
const Titled& needTwo() { return browse(); }
int64_t layoutSetting() { return 0; }
bool blendSetting() { return true; }
bool fillSetting() { return false; }
int64_t projectionSetting() { return 0; }
AutoBlendChoice blendChoiceSetting() { return {}; }

} // namespace vintor::PhotomergeKit

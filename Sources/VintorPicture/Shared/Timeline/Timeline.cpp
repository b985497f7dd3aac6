#include "VintorPicture/Shared/Timeline/Timeline.hpp"

namespace vintor::Timeline {

// Being built.
std::string Card::tip() const { return {}; }
const std::vector<Delay>& delays() {
    static const std::vector<Delay> none;
    return none;
}
const std::vector<std::string>& tweenLabels() {
    static const std::vector<std::string> none;
    return none;
}
std::optional<std::string> setting() { return std::nullopt; }
void setSetting(const std::optional<std::string>&) {}
bool shown(const Document*) { return false; }
std::string frameLabel(const Animation&) { return {}; }
std::vector<std::vector<Button>> buttons(bool) { return {}; }
std::pair<int64_t, int64_t> thumbSize(const Document&) { return {1, 1}; }
std::vector<Card> cards(const Animation&) { return {}; }
std::string delayText(double) { return {}; }
std::vector<std::optional<MenuEntry>> menu(int64_t) { return {}; }
std::vector<std::pair<std::string, Animation::TweenWith>> tweenChoices(const Animation&) { return {}; }
void drawThumbs(const Animation&, const Document&, int64_t, int64_t, std::vector<ThumbJob>, std::shared_ptr<CancelToken>) {}

} // namespace vintor::Timeline

#pragma once

#include "app/model/QuickAction.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// The text transforms the action panel worked out for each clip, kept until the clip is deleted:
// the action panel fills it as it offers them, and the item actions forget a clip's entry as they
// delete it. Made before both.
class PopupTextTransformCache {
public:
    // What was worked out for this clip; none when nothing was.
    const std::vector<QuickAction::TextTransform>* find(const std::string& itemID) const {
        const auto found = transforms_.find(itemID);
        return found == transforms_.end() ? nullptr : &found->second;
    }
    void keep(const std::string& itemID, std::vector<QuickAction::TextTransform> transforms) {
        transforms_.emplace(itemID, std::move(transforms));
    }
    void forget(const std::string& itemID) { transforms_.erase(itemID); }

private:
    std::unordered_map<std::string, std::vector<QuickAction::TextTransform>> transforms_;
};

} // namespace velmora

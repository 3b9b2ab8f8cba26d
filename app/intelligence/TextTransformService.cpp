/*
 * Offers no transforms: the menu is one empty list, static so that the returned reference stays
 * valid, no transform applies to any text, and applying one yields nothing.
 */
#include "app/intelligence/TextTransformService.hpp"

#include "app/model/VelmoraItem.hpp"

namespace velmora::TextTransformService {

// Placeholders until the service lands.
const std::vector<std::vector<TextTransform>>& menuGroups() {
    static const std::vector<std::vector<TextTransform>> groups;
    return groups;
}
std::vector<TextTransform> applicableTransforms(const VelmoraItem&) { return {}; }
bool wouldApply(TextTransform, std::string_view) { return false; }
bool wouldApplySmartConversion(TextTransform, std::string_view) { return false; }
std::optional<std::string> apply(TextTransform, std::string_view) { return std::nullopt; }

} // namespace velmora::TextTransformService

#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/QuickAction.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct VelmoraItem;

// The nineteen local text transforms: which are offered for a clip, and
// carrying one out. Deterministic functions of the text; no state, no logging.
namespace TextTransformService {

using TextTransform = QuickAction::TextTransform;

// The order transforms are offered in, in five groups.
const std::vector<std::vector<TextTransform>>& menuGroups();

// Characters beyond this many make a clip large: its expensive tests look at
// this many characters only.
inline constexpr std::size_t probeLength = 16'384;

// A clip's transforms are offered when its content text is not empty and its types share
// one of the transformable types and none of the non-text ones.
ClipboardContentTypeSet transformableContentTypes();
ClipboardContentTypeSet nonTextContentTypes();

// The transforms to offer for the clip, in menu order. Reads only its content
// text and content types.
std::vector<TextTransform> applicableTransforms(const VelmoraItem& item);
bool wouldApply(TextTransform transform, std::string_view text);
bool wouldApplySmartConversion(TextTransform transform, std::string_view text);
// Nothing when the transform fails or changes nothing.
std::optional<std::string> apply(TextTransform transform, std::string_view text);

} // namespace TextTransformService

} // namespace velmora

#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

struct VelmoraItem;

// Whether a clip's view is to be hidden by the privacy redaction of the view around it.
enum class PrivacyMark { notPrivacySensitive, privacySensitive };

// Marks the view that shows a clip privacy-sensitive when the clip is secure or its text
// looks sensitive, and explicitly not privacy-sensitive otherwise. The mark changes nothing
// visible by itself: a view around it that applies privacy redaction (here: one that hides
// clips while the screen is being observed) replaces a marked view by its placeholder.
namespace SecretRedactionModifier {

// Whether a clip's text looks sensitive (a level of the rows' sensitivity check), given the
// clip's id and text. The popup's `ContentTypeDetector::sensitivityLevel` is the program's.
using SensitivityCheck = std::function<bool(const std::string& id, std::string_view content)>;

// Secure clips are marked without asking the check. A clip that is not secure is asked about;
// without a check to ask it is marked sensitive, since nothing could tell it is not.
PrivacyMark mark(const VelmoraItem& item, const SensitivityCheck& looksSensitive);

// Whether a view so marked shows the placeholder instead of its content.
constexpr bool showsPlaceholder(PrivacyMark mark, bool privacyRedactionApplies) {
    return privacyRedactionApplies && mark == PrivacyMark::privacySensitive;
}

// What a placeholder tells assistive technology in place of the hidden content.
inline constexpr std::string_view placeholderAccessibilityLabel = "Content hidden because screen sharing is active";

} // namespace SecretRedactionModifier

} // namespace velmora

#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/security/secrets/SecretRedactionModifier.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One clip row of a pinboard's list: the selection mark, the type symbol, the preview (masked
// as every clip list masks secrets: a secret is never drawn in the clear here), the time, size
// and pin, the views count, and the privacy mark of the whole row.
struct SharedItemRowModel {
    static constexpr int previewLineLimit = 2;
    static constexpr std::string_view separator = "\u2022";
    static constexpr std::string_view pinSymbol = "pin.fill";

    // What the row is drawn against.
    struct Context {
        ColorScheme colorScheme = ColorScheme::light;
        Date now{};
        // How secrets are presented (the "secretRedactionPolicy" setting).
        SecretRedactionPolicy redactionPolicy = SecretRedactionPolicy::redactPreview;
        // Whether a clip's text looks sensitive; none: the popup rows' check.
        SecretRedactionModifier::SensitivityCheck looksSensitive{};
    };

    std::string id;
    std::string selectionSymbol;
    DynamicColor selectionColor;
    std::string typeSymbol;
    DynamicColor typeColor = SystemColor::blue;
    // Never revealed from this row; no masked form is prepared ahead.
    RedactedPreviewPresentation preview;
    std::vector<RedactedPreviewRun> previewRuns;
    std::string timeText;
    std::string sizeText;
    bool showsPin = false;
    DynamicColor pinColor = SystemColor::orange;
    std::string viewsText;
    PrivacyMark privacy = PrivacyMark::privacySensitive;

    static SharedItemRowModel of(const VelmoraItem& item, bool isSelected, const Context& context);

    // The mark of a selected row in the dark appearance: a near-black green.
    static constexpr RGBAColor selectedMarkDark{0.039, 0.122, 0.098, 1.0};
    // The symbol of the first content type the set yields, or "doc" for none.
    static std::string typeSymbolFor(const ClipboardContentTypeSet& types);
};

} // namespace velmora

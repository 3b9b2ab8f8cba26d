#pragma once

#include "app/collaboration/CollaborationLabelValueRow.hpp"

#include <string>
#include <vector>

namespace velmora {

// The collaboration encryption page: how shared content is encrypted, as fixed texts, and a
// key-rotation button that starts nothing.
struct EncryptionSettingsModel {
    static constexpr const char* title = "Encryption Settings";
    static constexpr const char* rotateKeysTitle = "Rotate Keys Now";
    // What the rotation button says once pressed: it starts nothing in this version.
    static constexpr const char* rotateKeysNotice =
        "Key rotation is not available in this version. No keys were changed.";

    struct Section {
        std::string header;
        std::vector<CollaborationLabelValueRow> rows;
        // The section's button under its rows; empty: none.
        std::string buttonTitle;
        bool operator==(const Section&) const = default;
    };
    // "Encryption", then "Key Rotation" with the rotation button.
    static std::vector<Section> sections();
};

} // namespace velmora

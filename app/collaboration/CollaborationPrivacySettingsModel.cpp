/*
 * Supplies the fixed switches of the privacy page, built anew on each call.
 */
#include "app/collaboration/CollaborationPrivacySettingsModel.hpp"

namespace velmora {

std::vector<CollaborationPrivacySettingsModel::Switch> CollaborationPrivacySettingsModel::switches() {
    return {{"Show Online Status", true}, {"Show Activity Status", true}};
}

} // namespace velmora

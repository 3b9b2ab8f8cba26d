#pragma once

namespace velmora {

struct VelmoraItem;

// How the popup shows a clip that may be a secret: its preview masked, and whether the user may
// reveal it or hide it again. The item actions, which own the revealed secrets, answer it.
class PopupSecretVerdicts {
public:
    virtual ~PopupSecretVerdicts() = default;

    virtual bool shouldRedactPreview(const VelmoraItem& item) = 0;
    virtual bool canToggleSecretReveal(const VelmoraItem& item) = 0;
};

} // namespace velmora

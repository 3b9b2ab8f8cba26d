#pragma once

#include "app/model/VelmoraItem.hpp"

namespace velmora {

// Whether a clip's text holds a secret: a provider or entropy finding, a text
// registered as secret, or a secret past the scanner's bound in a long text.
// The history database's overview of such a clip carries the secret flag.
struct ClipSecretCheck {
    static bool holdsSecret(const VelmoraItem& item);
};

} // namespace velmora

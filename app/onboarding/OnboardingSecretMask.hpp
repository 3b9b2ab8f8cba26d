#pragma once

#include <string>

namespace velmora {

// The masked form of a text known to be secret, for the demonstration cards: the redactor's
// masking of the spans the scanner finds, or, when it places none (a text known secret by other
// means, or a key shape it has no rule for), the whole text masked. A masked line therefore never
// shows the secret in the clear.
std::string onboardingMaskedSecret(const std::string& text);

} // namespace velmora

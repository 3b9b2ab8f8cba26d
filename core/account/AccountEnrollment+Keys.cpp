#include "core/account/AccountEnrollment.hpp"

namespace velmora {

// Filled in with the commitment source; until then none to consult.
VaultKeyCommitmentSource AccountEnrollment::vaultKeyCommitments() { return {}; }

} // namespace velmora

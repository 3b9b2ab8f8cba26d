#include "app/sync/MultipeerPairingRuntime.hpp"

namespace velmora {

// No runtime yet: the pairing controller reports it missing.
MultipeerPairingRuntimeFactory defaultMultipeerPairingRuntimeFactory() { return {}; }

} // namespace velmora

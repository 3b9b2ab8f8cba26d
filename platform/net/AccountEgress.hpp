#pragma once

#include "platform/net/HostAddresses.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/net/PinnedEgress.hpp"

namespace velmora {

class Executor;

// What leaves for the account service (the identity calls, the functions API, the row
// API) goes to public addresses only: no loopback, private, link-local or otherwise
// special address, whatever a name resolves to. Each request's host is resolved on
// `lookup` with `resolver` (the system resolver when empty); only its public addresses
// are pinned, and the request is performed on the accountIdentity surface.
//   - A host that resolves to no address fails as connectionFailed.
//   - A host whose addresses are all special, and an address-literal host that is not
//     public, are refused (NetworkEgressError refused); nothing is sent.
//   - A URL without a host is refused.
// An egress with a test route (explicit testing mode only) sends every connection to its
// loopback server; no name is looked up then. `egress` and `lookup` must outlive it.
NetworkEgress::ExecuteFunction accountEgressExecute(NetworkEgress& egress, Executor& lookup,
                                                    HostResolver resolver = {});

// The same for the account's sync functions and the storage they sign URLs for: requests are
// performed on the clipboardSync surface.
NetworkEgress::ExecuteFunction accountSyncEgressExecute(NetworkEgress& egress, Executor& lookup,
                                                        HostResolver resolver = {});

// The same rule in front of any execute function: `perform` gets the request with the
// public addresses pinned, or is not called at all.
NetworkEgress::ExecuteFunction publicAddressesOnly(NetworkEgress::ExecuteFunction perform, Executor& lookup,
                                                   HostResolver resolver = {});

} // namespace velmora

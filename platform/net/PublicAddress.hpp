#pragma once

#include <string_view>

namespace velmora {

// Whether `address` (IPv4 dotted quad or IPv6 text, no brackets, no zone) is on the
// public internet: not loopback, private, link-local, shared, multicast, documentation,
// benchmarking or reserved, nor an IPv6 form that embeds one of those (mapped,
// compatible, translated, NAT64, 6to4). Text that is not such an address is not public.
bool isPublicAddress(std::string_view address);

} // namespace velmora

#pragma once

#include "app/security/policy/AdminPolicy.hpp"
#include "app/security/policy/PolicySource.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>

namespace velmora {

// The administrator policy merged from its sources, with where and when.
struct ResolvedPolicy {
    AdminPolicy policy;
    PolicySource source = PolicySource::local;
    Date resolvedAt{};
    std::optional<Uuid> organizationId;
};

} // namespace velmora

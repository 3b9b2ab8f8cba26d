#include "app/history/CopyOutcome.hpp"

namespace velmora {

std::string CopyOutcome::description() const {
    switch (kind) {
    case Kind::saved:
        return std::string("saved(promoted: ") + (promoted ? "true" : "false") + ")";
    case Kind::failed:
        return "failed(" + std::string(rawValue(failure)) + ")";
    case Kind::skipped:
        return "skipped(" + std::string(rawValue(rule)) + ")";
    }
    return {};
}

bool CopyOutcome::operator==(const CopyOutcome& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::saved:
        return promoted == other.promoted;
    case Kind::failed:
        return failure == other.failure;
    case Kind::skipped:
        return rule == other.rule;
    }
    return false;
}

} // namespace velmora

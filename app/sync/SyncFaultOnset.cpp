#include "app/sync/SyncFaultOnset.hpp"

namespace velmora {

std::optional<SyncFaultOnset> SyncFaultOnset::enteringSync(const SyncStatusStore::State& entering,
                                                                       const SyncStatusStore::State& from) {
    using Case = SyncStatusStore::State::Case;
    const Case newCase = entering.stateCase();
    if (newCase == from.stateCase()) return std::nullopt;
    switch (newCase) {
    case Case::syncedWithSkipped:
        return SyncFaultOnset{Kind::syncSkippedItems};
    case Case::failed:
        return SyncFaultOnset{Kind::syncFailed};
    case Case::halted:
        return SyncFaultOnset{Kind::syncHalted};
    default:
        return std::nullopt;
    }
}

std::string_view SyncFaultOnset::name() const {
    switch (kind) {
    case Kind::syncSkippedItems:
        return "sync_skipped_items";
    case Kind::syncFailed:
        return "sync_failed";
    case Kind::syncHalted:
        return "sync_halted";
    }
    return "sync_failed";
}

} // namespace velmora

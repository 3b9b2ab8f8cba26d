/*
 * Maps each kind of sync fault to a fixed name, with "sync_failed" for a value outside the enum.
 */
#include "app/sync/SyncFaultOnset.hpp"

namespace velmora {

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

/*
 * Pairs each kind of pending write with the record it needs, so kind and payload can't disagree.
 * The kind isn't stored: it is derived from which alternative the variant holds.
 */
#pragma once

#include "app/collaboration/CollaborationActivity.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharedPinboard.hpp"

#include <utility>
#include <variant>

namespace velmora {

// What a pending cloud operation writes, with the record it carries.
class CloudKitOperationType {
public:
    // In the order of the record alternatives.
    enum class Case { savePinboard, saveInvitation, saveActivity };
    using Record = std::variant<SharedPinboard, PinboardInvitation, CollaborationActivity>;

    static CloudKitOperationType savePinboard(SharedPinboard pinboard) {
        return CloudKitOperationType(Record(std::in_place_index<0>, std::move(pinboard)));
    }
    static CloudKitOperationType saveInvitation(PinboardInvitation invitation) {
        return CloudKitOperationType(Record(std::in_place_index<1>, std::move(invitation)));
    }
    static CloudKitOperationType saveActivity(CollaborationActivity activity) {
        return CloudKitOperationType(Record(std::in_place_index<2>, std::move(activity)));
    }

    // The cast relies on Case and Record listing their members in the same order. saveActivity
    // fills index 2, which reads back as Case::saveActivity; a new kind must take the same
    // position in both.
    Case operationCase() const { return static_cast<Case>(record_.index()); }
    const Record& record() const { return record_; }

private:
    // Private, so the named factories above are the way to make a value from a record.
    explicit CloudKitOperationType(Record record) : record_(std::move(record)) {}

    Record record_;
};

} // namespace velmora

#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <memory>

namespace velmora {

// One role of a part made after the part that holds the slot: the later part connects as it is
// made and is reached until its token goes; until then, and after, the stand-in answers. The token
// may outlive the slot's holder.
template <typename Role>
class PopupRoleSlot {
public:
    explicit PopupRoleSlot(Role& standIn) : standIn_(standIn) {}
    PopupRoleSlot(const PopupRoleSlot&) = delete;
    PopupRoleSlot& operator=(const PopupRoleSlot&) = delete;

    [[nodiscard]] ObservationToken connect(Role& role) {
        *connected_ = &role;
        return ObservationToken([slot = std::weak_ptr<Role*>(connected_), role = &role] {
            const auto held = slot.lock();
            if (held && *held == role) *held = nullptr;
        });
    }
    Role& get() const { return *connected_ != nullptr ? **connected_ : standIn_; }

private:
    Role& standIn_;
    std::shared_ptr<Role*> connected_ = std::make_shared<Role*>(nullptr);
};

} // namespace velmora

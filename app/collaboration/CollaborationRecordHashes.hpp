#pragma once

#include "app/collaboration/CollaborationUser.hpp"
#include "app/collaboration/ShareToken.hpp"
#include "app/collaboration/SharedPinboard.hpp"

#include <cstddef>
#include <functional>

// Hashing of the shared-pinboard records: each covers the fields its equality
// compares, sets by their members and lists in order, so equal values hash alike.
// (CollaborationShare and CollaborationError hash by rules of their own, next
// to their types.)

template <>
struct std::hash<velmora::NotificationSettings> {
    std::size_t operator()(const velmora::NotificationSettings& value) const noexcept;
};

template <>
struct std::hash<velmora::ShareSettings> {
    std::size_t operator()(const velmora::ShareSettings& value) const noexcept;
};

template <>
struct std::hash<velmora::UserPreferences> {
    std::size_t operator()(const velmora::UserPreferences& value) const noexcept;
};

template <>
struct std::hash<velmora::User> {
    std::size_t operator()(const velmora::User& value) const noexcept;
};

template <>
struct std::hash<velmora::CollaborationUser> {
    std::size_t operator()(const velmora::CollaborationUser& value) const noexcept;
};

template <>
struct std::hash<velmora::PinboardMember> {
    std::size_t operator()(const velmora::PinboardMember& value) const noexcept;
};

template <>
struct std::hash<velmora::PinboardInvitation> {
    std::size_t operator()(const velmora::PinboardInvitation& value) const noexcept;
};

template <>
struct std::hash<velmora::CollaborationActivity> {
    std::size_t operator()(const velmora::CollaborationActivity& value) const noexcept;
};

template <>
struct std::hash<velmora::PinboardStatistics> {
    std::size_t operator()(const velmora::PinboardStatistics& value) const noexcept;
};

template <>
struct std::hash<velmora::ShareToken> {
    std::size_t operator()(const velmora::ShareToken& value) const noexcept;
};

template <>
struct std::hash<velmora::SharedPinboard> {
    std::size_t operator()(const velmora::SharedPinboard& value) const noexcept;
};

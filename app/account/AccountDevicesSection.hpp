#pragma once

#include "app/account/AccountDevicesModel.hpp"
#include "app/account/AccountScreenState.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the "Devices" part of the Account & Sync settings shows, from the account view model's
// device list. The widget fills a State from the model, draws what present() answers, and asks
// removalTarget() which device a row's "Remove…" puts up for confirmation.
//
// This computer's own row is recognised by its id in the form registration sends (trimmed, any
// letter case), since the service may hand the id back in another case; that row is never
// offered for removal.
struct AccountDevicesSection {
    AccountDevicesSection() = delete;

    struct State {
        std::vector<AccountDevice> devices{};         // in the service's order
        std::optional<std::string> currentDeviceID{}; // none: no row is this computer's
        bool signOutOtherDevicesBusy = false;
        std::optional<std::string> deviceNotice{};
        // What "last seen" is relative to, and the ICU locale it reads in (empty: the process's).
        Date now{};
        std::string locale{};

        // The model's current values (main thread); `now` and `locale` are the caller's.
        static State of(const AccountDevicesModel& model, Date now, std::string locale = {});
    };

    struct Row {
        std::string id{};       // the device's id as the service gave it; the row's identity
        std::string title{};    // the name, or "Unknown device"
        bool isCurrent = false; // shows the "This device" badge
        std::string subtitle{};
        bool offersRemove = false; // the "Remove…" button
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct View {
        std::optional<std::string> emptyText{}; // only for an empty list
        std::vector<Row> rows{};
        bool showsSignOutOthers = false;
        bool signOutOthersEnabled = false;
        std::optional<std::string> footer{};
        friend bool operator==(const View&, const View&) = default;
    };

    static constexpr const char* emptyListText = "No devices registered yet.";
    static constexpr const char* currentBadgeTitle = "This device";
    static constexpr const char* removeTitle = "Remove\u2026";
    static constexpr const char* signOutOthersTitle = "Sign Out All Other Devices\u2026";

    // The pane shows the section only while a session is here: locked, unlocked or needing the
    // vault key.
    static bool isShown(const AccountPhase& phase);

    static bool isCurrentDevice(const AccountDevice& device, const std::optional<std::string>& currentDeviceID);
    // The platform, then "last seen" and the time relative to `now` when the date is known.
    static std::string deviceSubtitle(const AccountDevice& device, Date now, const std::string& locale = {});
    // Rows whose titles are equal cannot be told apart by name: each of them also shows the start
    // of its device id ("ID 3F2A1C", after the platform), as many characters as it takes for the
    // rows of that title to differ (at least 6). Answers, per listed index, that mark or none.
    static std::vector<std::optional<std::string>> tellApartMarks(const std::vector<AccountDevice>& devices);
    // The title of the removal confirmation.
    static std::string revokeTitle(const std::optional<AccountDevice>& device);

    static Row row(const AccountDevice& device, const State& state,
                   const std::optional<std::string>& tellApart = std::nullopt);
    static View present(const State& state);

    // The device a row's "Remove…" asks to remove: the listed device with that id, or none when
    // the id is not listed or names this computer.
    static std::optional<AccountDevice> removalTarget(const State& state, const std::string& rowID);
};

} // namespace velmora

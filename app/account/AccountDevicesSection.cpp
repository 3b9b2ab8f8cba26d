/*
 * Turns the devices model's current values into what the device list shows, without changing the
 * model. State::of takes a copy of the watched fields, present() builds the view from such a copy,
 * and removalTarget() looks a row's id up in one when a removal is asked for. The marks for equal
 * titles are worked out before the rows, because they depend on the whole list, and are matched to
 * the rows by index.
 */
#include "app/account/AccountDevicesSection.hpp"

#include "app/sync/SyncRelativeDateText.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace velmora {

AccountDevicesSection::State AccountDevicesSection::State::of(const AccountDevicesModel& model, Date now,
                                                              std::string locale) {
    State s;
    s.devices = model.devices.get();
    s.currentDeviceID = model.currentDeviceID.get();
    s.signOutOtherDevicesBusy = model.signOutOtherDevicesBusy.get();
    s.deviceNotice = model.deviceNotice.get();
    s.now = now;
    s.locale = std::move(locale);
    return s;
}

// The same phases in which AccountDevicesModel lists devices. Adding one here alone would show a
// section whose list is never fetched in that phase.
bool AccountDevicesSection::isShown(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

bool AccountDevicesSection::isCurrentDevice(const AccountDevice& device,
                                            const std::optional<std::string>& currentDeviceID) {
    return currentDeviceID.has_value() && device.sameDevice(*currentDeviceID);
}

std::string AccountDevicesSection::deviceSubtitle(const AccountDevice& device, Date now, const std::string& locale) {
    std::string subtitle = device.platform;
    if (device.lastSeen) subtitle += " \u00b7 last seen " + SyncRelativeDateText::format(*device.lastSeen, now, locale);
    return subtitle;
}

namespace {

std::string devicesRowTitle(const AccountDevice& device) {
    return device.name.empty() ? std::string("Unknown device") : device.name;
}

// The id's letters and digits, in the one form ids are compared in.
std::string devicesIDCharacters(const AccountDevice& device) {
    std::string out;
    // Separators such as hyphens are dropped, so they do not use up characters of the mark. The
    // cast is needed because std::isalnum is undefined for negative char values.
    for (const char c : AccountDevice::normalizedID(device.id)) {
        if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
    }
    return out;
}

} // namespace

std::vector<std::optional<std::string>> AccountDevicesSection::tellApartMarks(
    const std::vector<AccountDevice>& devices) {
    std::vector<std::optional<std::string>> marks(devices.size());
    std::map<std::string, std::vector<std::size_t>> byTitle;
    // Grouped by the title shown rather than the raw name, so unnamed devices fall together with
    // one actually named "Unknown device".
    for (std::size_t i = 0; i < devices.size(); ++i) byTitle[devicesRowTitle(devices[i])].push_back(i);
    for (const auto& [title, indices] : byTitle) {
        if (indices.size() < 2) continue;
        std::vector<std::string> ids;
        std::size_t longest = 0;
        for (const std::size_t i : indices) {
            ids.push_back(devicesIDCharacters(devices[i]));
            longest = std::max(longest, ids.back().size());
        }
        // The shortest prefix, from 6 characters, that no two of them share.
        std::size_t length = std::min<std::size_t>(6, longest);
        // With ids 12345678 and 12345699, length 6 gives 123456 twice, one prefix for two ids;
        // length 7 gives 1234567 and 1234569, and the loop stops. Identical ids never differ, so
        // reaching the longest length ends the loop too, and they share a mark. If the ids are all
        // empty, longest is 0 and the first round ends it.
        for (;; ++length) {
            std::set<std::string> prefixes;
            for (const std::string& id : ids) prefixes.insert(id.substr(0, length));
            if (prefixes.size() == ids.size() || length >= longest) break;
        }
        // A device whose id has no letters or digits stays unmarked.
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (!ids[k].empty()) marks[indices[k]] = "ID " + ids[k].substr(0, length);
        }
    }
    return marks;
}

std::string AccountDevicesSection::revokeTitle(const std::optional<AccountDevice>& device) {
    if (!device || device->name.empty()) return "Remove the unnamed device from your account?";
    return "Remove \u201c" + device->name + "\u201d from your account?";
}

AccountDevicesSection::Row AccountDevicesSection::row(const AccountDevice& device, const State& state,
                                                      const std::optional<std::string>& tellApart) {
    Row r;
    r.id = device.id;
    r.title = devicesRowTitle(device);
    r.isCurrent = isCurrentDevice(device, state.currentDeviceID);
    r.subtitle = deviceSubtitle(device, state.now, state.locale);
    if (tellApart) {
        const std::size_t afterPlatform = device.platform.size();
        // Relies on deviceSubtitle starting with the platform. "Linux · last seen …" becomes
        // "Linux · ID 1234567 · last seen …"; with an empty platform the mark goes in at position
        // 0 without a separator before it.
        r.subtitle.insert(afterPlatform, (afterPlatform > 0 ? " \u00b7 " : "") + *tellApart);
    }
    r.offersRemove = !r.isCurrent;
    return r;
}

AccountDevicesSection::View AccountDevicesSection::present(const State& state) {
    View v;
    // Set before the early return, so a notice still shows under an empty list.
    v.footer = state.deviceNotice;
    if (state.devices.empty()) {
        v.emptyText = emptyListText;
        return v;
    }
    v.rows.reserve(state.devices.size());
    const std::vector<std::optional<std::string>> marks = tellApartMarks(state.devices);
    for (std::size_t i = 0; i < state.devices.size(); ++i) v.rows.push_back(row(state.devices[i], state, marks[i]));
    v.showsSignOutOthers = true;
    v.signOutOthersEnabled = !state.signOutOtherDevicesBusy;
    return v;
}

std::optional<AccountDevice> AccountDevicesSection::removalTarget(const State& state, const std::string& rowID) {
    for (const AccountDevice& device : state.devices) {
        // Compared exactly, as Row::id is the listed id unchanged. Whether the device is this
        // computer is then decided by sameDevice, so a difference in letter case does not make its
        // own row removable.
        if (device.id != rowID) continue;
        if (isCurrentDevice(device, state.currentDeviceID)) return std::nullopt;
        return device;
    }
    return std::nullopt;
}

} // namespace velmora

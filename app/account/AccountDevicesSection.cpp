#include "app/account/AccountDevicesSection.hpp"

#include "app/sync/SyncRelativeDateText.hpp"

#include <utility>

namespace velmora {

AccountDevicesSection::State AccountDevicesSection::State::of(const AccountViewModel& model, Date now,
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

bool AccountDevicesSection::isShown(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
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

std::string AccountDevicesSection::revokeTitle(const std::optional<AccountDevice>& device) {
    if (!device || device->name.empty()) return "Remove the unnamed device from your account?";
    return "Remove \u201c" + device->name + "\u201d from your account?";
}

AccountDevicesSection::Row AccountDevicesSection::row(const AccountDevice& device, const State& state) {
    Row r;
    r.id = device.id;
    r.title = device.name.empty() ? std::string("Unknown device") : device.name;
    r.isCurrent = isCurrentDevice(device, state.currentDeviceID);
    r.subtitle = deviceSubtitle(device, state.now, state.locale);
    r.offersRemove = !r.isCurrent;
    return r;
}

AccountDevicesSection::View AccountDevicesSection::present(const State& state) {
    View v;
    v.footer = state.deviceNotice;
    if (state.devices.empty()) {
        v.emptyText = emptyListText;
        return v;
    }
    v.rows.reserve(state.devices.size());
    for (const AccountDevice& device : state.devices) v.rows.push_back(row(device, state));
    v.showsSignOutOthers = true;
    v.signOutOthersEnabled = !state.signOutOtherDevicesBusy;
    return v;
}

std::optional<AccountDevice> AccountDevicesSection::removalTarget(const State& state, const std::string& rowID) {
    for (const AccountDevice& device : state.devices) {
        if (device.id != rowID) continue;
        if (isCurrentDevice(device, state.currentDeviceID)) return std::nullopt;
        return device;
    }
    return std::nullopt;
}

} // namespace velmora

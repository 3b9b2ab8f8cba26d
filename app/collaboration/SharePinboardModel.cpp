/*
 * Turns the share sheet's actions into edits of one State and calls on the collaboration manager,
 * and derives the texts the sheet draws from both. Once the model is built, edits go through
 * change(), which announces them to observers. Loading, creating and revoking links are coroutines
 * that hold a shared pointer to the model, so it lives until they finish even if the sheet has let
 * go of it. The links are not kept here: each read asks the manager, whose own changes are passed
 * on to this model's observers.
 */
#include "app/collaboration/SharePinboardModel.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/Clock.hpp"

#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <utility>

namespace velmora {

// The clock is checked first because the constructor reads it at once for the default expiry.
// Observation starts here and not in the constructor, since a weak pointer can be taken only once
// a shared pointer owns the model. The capture has to stay weak: a strong one would let the
// registration keep alive the very model that holds its token.
std::shared_ptr<SharePinboardModel> SharePinboardModel::make(SharedPinboard pinboard, Sources sources) {
    if (sources.clock == nullptr) throw std::invalid_argument("SharePinboardModel needs a clock");
    std::shared_ptr<SharePinboardModel> model(new SharePinboardModel(std::move(pinboard), std::move(sources)));
    if (auto* manager = model->sources_.collaborationManager) {
        std::weak_ptr<SharePinboardModel> weak = model;
        model->collaborationChanges_ = manager->observeChanges([weak] {
            if (auto self = weak.lock()) self->changes_.announce();
        });
    }
    return model;
}

SharePinboardModel::SharePinboardModel(SharedPinboard pinboard, Sources sources)
    : pinboard_(std::move(pinboard)), sources_(std::move(sources)) {
    state_.expirationDate = PinboardInvitation::sevenCalendarDaysAfter(Date::fromTimePoint(sources_.clock->wallNow()));
}

// The announcement precedes the edit, so an observer that read state() during announce() would
// still get the old values. The edit has run by the time this returns, which is why callers may
// capture locals by reference.
void SharePinboardModel::change(const std::function<void(State&)>& edit) {
    changes_.announce();
    edit(state_);
}

void SharePinboardModel::setAllowEdit(bool allow) {
    change([&](State& state) { state.allowEdit = allow; });
}

void SharePinboardModel::setExpirationDate(Date date) {
    change([&](State& state) { state.expirationDate = date; });
}

// Adds 100000 to a number below 900000, so the code has six digits and no leading zero: 0 gives
// "100000" and 899999 gives "999999". The remainder keeps that range even if a supplied source
// ignores its bound, as 900000 wraps round to "100000".
std::string SharePinboardModel::drawShareCode() const {
    constexpr std::uint32_t span = 900000;
    std::uint32_t drawn = 0;
    if (sources_.draw) {
        drawn = sources_.draw(span);
    } else {
        std::random_device source;
        drawn = std::uniform_int_distribution<std::uint32_t>(0, span - 1)(source);
    }
    char code[16];
    std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(100000 + drawn % span));
    return code;
}

Task<void> SharePinboardModel::appear() {
    auto self = shared_from_this();
    std::string code = drawShareCode();
    // Set before the load can suspend, so the new code does not wait for the links.
    change([&](State& state) { state.shareCode = std::move(code); });
    auto load = loadActiveShares();
    co_await std::move(load);
}

Task<void> SharePinboardModel::loadActiveShares() {
    auto self = shared_from_this();
    // Ends quietly without a manager, whereas creating or revoking a link reports an error.
    if (!sources_.collaborationManager) co_return;
    auto load = sources_.collaborationManager->loadActiveShares(pinboard_);
    co_await std::move(load);
}

Task<void> SharePinboardModel::shareLink() {
    auto self = shared_from_this();
    if (state_.isSharing) co_return;
    // Raised before the first suspension, so a second call made while this one waits returns at
    // the check above.
    change([](State& state) { state.isSharing = true; });
    // The options are read before the wait: changing them while the link is being created affects
    // the next link, not this one.
    std::set<Permission> permissions{Permission::read};
    if (state_.allowEdit) permissions.insert(Permission::write);
    const Date expiry = state_.expirationDate;

    std::optional<CollaborationShare> made;
    std::optional<std::string> failure;
    try {
        // Thrown inside the try so that a missing manager takes the same path as a failed
        // creation: error text set, isSharing lowered.
        if (!sources_.collaborationManager) throw CollaborationError::cloudKitUnavailable();
        auto create = sources_.collaborationManager->createShare(pinboard_, permissions, expiry);
        made = co_await std::move(create);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        change([&](State& state) {
            state.shareError = "Failed to create share: " + *failure;
            state.isSharing = false;
        });
        co_return;
    }
    change([&](State& state) {
        state.shareURL = made->url;
        state.isSharing = false;
    });
    if (state_.shareURL) copy(*state_.shareURL, true);
}

// `text` may refer into state_ itself (shareURL or shareCode), so the edit here must leave those
// fields alone. A missing copier counts as a failed copy; a success also clears an older notice,
// whichever action set it.
void SharePinboardModel::copy(const std::string& text, bool conceal) {
    const bool copied = sources_.copy && sources_.copy(text, conceal);
    change([&](State& state) {
        if (copied) {
            state.notice.reset();
        } else {
            state.notice = copyFailedNotice;
        }
    });
}

void SharePinboardModel::copyShareCode() { copy(state_.shareCode, false); }

void SharePinboardModel::showQRCode() {
    change([](State& state) { state.notice = qrCodeUnavailableNotice; });
}

void SharePinboardModel::dismissNotice() {
    change([](State& state) { state.notice.reset(); });
}

// `share` is taken by value so that the coroutine owns it across its suspensions. The links are
// reloaded only after a successful revocation.
Task<void> SharePinboardModel::revokeShare(CollaborationShare share) {
    auto self = shared_from_this();
    std::optional<std::string> failure;
    try {
        if (!sources_.collaborationManager) throw CollaborationError::cloudKitUnavailable();
        auto revoke = sources_.collaborationManager->revokeShare(share);
        co_await std::move(revoke);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        change([&](State& state) { state.shareError = "Failed to revoke share: " + *failure; });
        co_return;
    }
    auto reload = loadActiveShares();
    co_await std::move(reload);
}

void SharePinboardModel::acknowledgeError() {
    change([](State& state) { state.shareError.reset(); });
}

SharePinboardModel::PinboardInfo SharePinboardModel::pinboardInfo() const {
    PinboardInfo info;
    info.name = pinboard_.name;
    info.itemCountText = std::to_string(pinboard_.itemIds.size()) + " items";
    if (pinboard_.description && !pinboard_.description->empty()) info.description = pinboard_.description;
    return info;
}

// Both fields come from isSharing, in the order isEnabled, showsProgress, so exactly one of them
// is true.
SharePinboardModel::ShareLinkButton SharePinboardModel::shareLinkButton() const {
    return {!state_.isSharing, state_.isSharing};
}

std::optional<std::string> SharePinboardModel::copyShareCodeTitle() const {
    if (state_.shareCode.empty()) return std::nullopt;
    return "Copy Share Code: " + state_.shareCode;
}

std::vector<CollaborationShare> SharePinboardModel::activeShares() const {
    if (!sources_.collaborationManager) return {};
    return sources_.collaborationManager->activeShares();
}

std::vector<SharePinboardModel::ShareRow> SharePinboardModel::activeShareRows(const std::string& locale,
                                                                              const std::string& timeZone) const {
    const DateFormatter expires(DateFormatter::Style::shortStyle, DateFormatter::Style::none, locale, timeZone);
    std::vector<ShareRow> rows;
    for (const auto& share : activeShares()) {
        // Write permission alone decides the badge: {read, write} gives an orange "Edit", {read} a
        // blue "View".
        const bool edits = share.permissions.contains(Permission::write);
        rows.push_back({share.shareID, "Expires: " + expires.format(share.expirationDate), edits ? "Edit" : "View",
                        edits ? "orange" : "blue"});
    }
    return rows;
}

// The error stays until acknowledgeError() resets it; a later successful share does not clear it.
SharePinboardModel::Alert SharePinboardModel::errorAlert() const {
    return {state_.shareError.has_value(), "Share Error", state_.shareError.value_or(""), "OK"};
}

} // namespace velmora

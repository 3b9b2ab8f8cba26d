/*
 * Keeps the create sheet's entries, checks them and carries out the creation. Setters change the
 * state through one helper that tells observers first. Creating trims the texts, marks the sheet
 * busy and starts a coroutine that awaits the creator, then either shows its failure message or
 * dismisses the sheet. The remaining functions derive display values from the state without
 * changing it.
 */
#include "app/collaboration/CreateSharedPinboardModel.hpp"

#include "app/collaboration/SharedPinboardCreator.hpp"
#include "platform/foundation/Text.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

std::shared_ptr<CreateSharedPinboardModel> CreateSharedPinboardModel::make(Inputs inputs) {
    if (!inputs.makeCreator) throw std::invalid_argument("CreateSharedPinboardModel needs a way to make its view model");
    return std::shared_ptr<CreateSharedPinboardModel>(new CreateSharedPinboardModel(std::move(inputs)));
}

CreateSharedPinboardModel::CreateSharedPinboardModel(Inputs inputs) : inputs_(std::move(inputs)) {}

// Observers are called while the old values are still in place, so they must read the new ones
// later. The edit runs before this returns, which lets setters capture their arguments by
// reference and move from them.
void CreateSharedPinboardModel::change(const std::function<void()>& edit) {
    changes_.announce();
    edit();
}

void CreateSharedPinboardModel::editSettings(const std::function<void(ShareSettings&)>& edit) {
    change([&] { edit(shareSettings_); });
}

void CreateSharedPinboardModel::setName(std::string text) {
    change([&] { name_ = std::move(text); });
}
void CreateSharedPinboardModel::setDescription(std::string text) {
    change([&] { description_ = std::move(text); });
}
void CreateSharedPinboardModel::selectIcon(std::string icon) {
    change([&] { selectedIcon_ = std::move(icon); });
}
void CreateSharedPinboardModel::selectColor(FolderColor color) {
    change([&] { selectedColor_ = color; });
}
void CreateSharedPinboardModel::setAllowExternalSharing(bool on) {
    editSettings([on](ShareSettings& s) { s.allowExternalSharing = on; });
}
void CreateSharedPinboardModel::setRequireApprovalForNewMembers(bool on) {
    editSettings([on](ShareSettings& s) { s.requireApprovalForNewMembers = on; });
}
void CreateSharedPinboardModel::setAllowMemberInvitations(bool on) {
    editSettings([on](ShareSettings& s) { s.allowMemberInvitations = on; });
}
void CreateSharedPinboardModel::setMaxMembers(std::optional<std::int64_t> limit) {
    editSettings([limit](ShareSettings& s) { s.maxMembers = limit; });
}
void CreateSharedPinboardModel::setLinkSharingEnabled(bool on) {
    editSettings([on](ShareSettings& s) { s.linkSharingEnabled = on; });
}
void CreateSharedPinboardModel::setReadOnlyLinkEnabled(bool on) {
    editSettings([on](ShareSettings& s) { s.readOnlyLinkEnabled = on; });
}
void CreateSharedPinboardModel::setDownloadEnabled(bool on) {
    editSettings([on](ShareSettings& s) { s.downloadEnabled = on; });
}
void CreateSharedPinboardModel::setAllowComments(bool on) {
    editSettings([on](ShareSettings& s) { s.allowComments = on; });
}
void CreateSharedPinboardModel::setAllowReactions(bool on) {
    editSettings([on](ShareSettings& s) { s.allowReactions = on; });
}
void CreateSharedPinboardModel::setPasswordProtected(bool on) {
    editSettings([on](ShareSettings& s) { s.passwordProtected = on; });
}
void CreateSharedPinboardModel::setSharePassword(std::string text) {
    change([&] {
        // Clearing the field stores no value instead of an empty password, so the two states stay
        // one.
        if (text.empty()) {
            sharePassword_.reset();
        } else {
            sharePassword_ = std::move(text);
        }
    });
}
void CreateSharedPinboardModel::setExpirationDate(Date date) {
    editSettings([date](ShareSettings& s) { s.expirationDate = date; });
}
void CreateSharedPinboardModel::dismissError() {
    change([&] { errorMessage_.reset(); });
}

const std::shared_ptr<SharedPinboardCreator>& CreateSharedPinboardModel::creator() {
    // Made once and reused for later attempts. A null result is not remembered as made, so the
    // next call tries again.
    if (!creator_) creator_ = inputs_.makeCreator();
    return creator_;
}

// Gives `create`, which is not a coroutine itself, a task to return when there is nothing to wait
// for.
Task<void> CreateSharedPinboardModel::finished() { co_return; }

// A plain function, so the name check, the busy flag and any throw happen during the call itself,
// not when the returned task runs.
Task<void> CreateSharedPinboardModel::create() {
    std::string trimmedName = Text::trimmingSpacesAndNewlines(name_);
    if (trimmedName.empty()) {
        change([&] { errorMessage_ = emptyNameMessage; });
        return finished();
    }
    auto made = creator();
    // Thrown before the busy flag is set, so the sheet is not left showing a creation that never
    // started.
    if (!made) throw std::logic_error("CreateSharedPinboardModel: no view model was made");
    change([&] { isCreating_ = true; });
    std::optional<std::string> trimmedDescription = Text::trimmingSpacesAndNewlines(description_);
    // A description of blanks only, such as "  ", is passed on as none.
    if (trimmedDescription->empty()) trimmedDescription.reset();
    // The coroutine receives shared ownership of the sheet, so closing the window cannot destroy
    // it mid-creation. The creator takes a private flag, the inverse of the setting.
    return run(shared_from_this(), std::move(made), std::move(trimmedName), std::move(trimmedDescription),
               !shareSettings_.isPublic);
}

Task<void> CreateSharedPinboardModel::run(std::shared_ptr<CreateSharedPinboardModel> self,
                                          std::shared_ptr<SharedPinboardCreator> creator, std::string name,
                                          std::optional<std::string> description, bool isPrivate) {
    auto call = creator->createPinboard(std::move(name), std::move(description), isPrivate);
    co_await std::move(call);
    // Copied before the creator's message is cleared below. A message is the only sign of failure
    // looked at here; no message means success.
    const auto failure = creator->errorMessage();
    // Both fields change under one announcement.
    self->change([&] {
        self->isCreating_ = false;
        if (failure) self->errorMessage_ = failure;
    });
    if (failure) {
        // The same creator serves the next attempt, where a leftover message would make a success
        // look like a failure.
        creator->clearErrorMessage();
        co_return;
    }
    // If the sheet was cancelled while the creator was working, it has already been closed, and
    // `dismiss` must not be called again.
    if (self->dismissed_) co_return;
    self->dismissed_ = true;
    if (self->inputs_.dismiss) self->inputs_.dismiss();
}

void CreateSharedPinboardModel::cancel() {
    // Set before the callback, so a creation that ends later finds the sheet closed.
    dismissed_ = true;
    if (inputs_.dismiss) inputs_.dismiss();
}

bool CreateSharedPinboardModel::createEnabled(std::string_view name, bool isCreating) {
    // Uses the same trimming as `create`, so a name of blanks only keeps the button disabled.
    return !isCreating && !Text::trimmingSpacesAndNewlines(name).empty();
}

CreateSharedPinboardModel::PreviewContent CreateSharedPinboardModel::preview(std::string_view name,
                                                                             std::string_view description,
                                                                             const std::string& icon,
                                                                             FolderColor color) {
    PreviewContent content;
    content.titleIsPlaceholder = name.empty();
    content.titleLine = name.empty() ? std::string(namePlaceholder) : std::string(name);
    // An empty description leaves the line absent, not blank.
    if (!description.empty()) content.descriptionLine = std::string(description);
    content.icon = icon;
    content.color = color;
    return content;
}

CreateSharedPinboardModel::SettingsRows CreateSharedPinboardModel::settingsRows(
    const ShareSettings& settings, const std::optional<std::string>& sharePassword, Date now) {
    SettingsRows rows;
    rows.showsReadOnlyLink = settings.linkSharingEnabled;
    rows.showsSharePassword = settings.passwordProtected;
    rows.sharePasswordField = sharePassword.value_or("");
    // The fallback is for display only: with no date picked and `now` at 1,000 seconds it shows
    // 2,593,000, while the settings still hold no date.
    rows.expirationShown = settings.expirationDate.value_or(now.addingTimeInterval(defaultExpirationOffset));
    // A limit of 5 gives "5"; no limit gives an empty field, which leaves room for the
    // placeholder.
    rows.maxMembersField = settings.maxMembers ? std::to_string(*settings.maxMembers) : "";
    return rows;
}

std::string CreateSharedPinboardModel::colorLabel(FolderColor color) {
    std::string label(rawValue(color));
    // Shifts the first letter to upper case by its offset from 'a': 'b' is 98, and 98 - 97 + 65 is
    // 66, 'B'. This relies on raw values starting with a lowercase ASCII letter.
    if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

CreateSharedPinboardModel::Choice CreateSharedPinboardModel::iconChoice(std::string_view icon) const {
    return {icon == selectedIcon_, std::string(icon)};
}

CreateSharedPinboardModel::Choice CreateSharedPinboardModel::colorChoice(FolderColor color) const {
    return {color == selectedColor_, colorLabel(color)};
}

std::optional<std::string> CreateSharedPinboardModel::overlayMessage() const {
    // No value means no overlay, so its visibility follows the busy flag alone.
    if (!isCreating_) return std::nullopt;
    return std::string(creatingMessage);
}

} // namespace velmora

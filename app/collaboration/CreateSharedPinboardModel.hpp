#pragma once

#include "app/collaboration/ShareSettings.hpp"
#include "app/model/color/FolderColor.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class SharedPinboardCreator;

// The sheet that starts a new shared pinboard, without its widgets: a name and
// an optional description, an icon and a colour, the sharing options, a
// preview of the pinboard's card, and "Create", which hands the trimmed name
// and description to the pinboard windows' view model. A failure keeps every
// entry and shows the view model's message; success dismisses the sheet.
//
// The sheet owns a view model of its own, made through `makeCreator` the first
// time it is needed. Main executor only; observers are told before every change.
class CreateSharedPinboardModel : public std::enable_shared_from_this<CreateSharedPinboardModel> {
public:
    static constexpr const char* title = "Create Shared Pinboard";
    static constexpr const char* emptyNameMessage = "Please enter a pinboard name";
    static constexpr const char* creatingMessage = "Creating pinboard...";
    static constexpr const char* namePlaceholder = "Pinboard Name";
    static constexpr const char* descriptionPlaceholder = "Description (optional)";
    static constexpr const char* maxMembersPlaceholder = "Unlimited";
    static constexpr const char* sharePasswordPlaceholder = "Share password";
    static constexpr const char* encryptionNote = "All shared content is protected with end-to-end encryption";
    static constexpr const char* itemCountText = "0 items";
    static constexpr const char* memberCountText = "1 member";
    static constexpr const char* defaultIcon = "folder.badge.person.crop";
    // While no expiration date is picked the picker shows this far ahead of now.
    static constexpr double defaultExpirationOffset = 2592000;

    static constexpr std::array<const char*, 20> availableIcons{
        "folder.badge.person.crop", "folder", "tray.full", "doc.on.doc", "person.3", "briefcase", "lightbulb",
        "star", "heart", "flame", "bolt", "leaf", "camera", "music.note", "gamecontroller", "paintbrush", "wrench",
        "graduationcap", "house", "car"};

    struct Inputs {
        // Makes the sheet's own view model; required.
        std::function<std::shared_ptr<SharedPinboardCreator>()> makeCreator{};
        // Closes the sheet.
        std::function<void()> dismiss{};
    };

    // Throws std::invalid_argument without `makeCreator`.
    static std::shared_ptr<CreateSharedPinboardModel> make(Inputs inputs);
    CreateSharedPinboardModel(const CreateSharedPinboardModel&) = delete;
    CreateSharedPinboardModel& operator=(const CreateSharedPinboardModel&) = delete;

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    // --- View state ---------------------------------------------------------------
    const std::string& name() const { return name_; }
    void setName(std::string text);
    const std::string& description() const { return description_; }
    void setDescription(std::string text);
    const std::string& selectedIcon() const { return selectedIcon_; }
    void selectIcon(std::string icon);
    FolderColor selectedColor() const { return selectedColor_; }
    void selectColor(FolderColor color);
    const ShareSettings& shareSettings() const { return shareSettings_; }
    // The toggles and fields of the two settings sections.
    void setAllowExternalSharing(bool on);
    void setRequireApprovalForNewMembers(bool on);
    void setAllowMemberInvitations(bool on);
    void setMaxMembers(std::optional<std::int64_t> limit);
    void setLinkSharingEnabled(bool on);
    void setReadOnlyLinkEnabled(bool on);
    void setDownloadEnabled(bool on);
    void setAllowComments(bool on);
    void setAllowReactions(bool on);
    void setPasswordProtected(bool on);
    // The typed share password, held by the sheet only: the settings keep a
    // password's verifier, never its text. An empty text is no password.
    const std::optional<std::string>& sharePassword() const { return sharePassword_; }
    void setSharePassword(std::string text);
    void setExpirationDate(Date date);
    bool isCreating() const { return isCreating_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // "OK" of the error alert.
    void dismissError();

    // --- Actions ---------------------------------------------------------------------
    // "Create".
    Task<void> create();
    // "Cancel": closes at once; a creation under way is not stopped, and its outcome is not shown.
    void cancel();

    // --- What the sheet shows ------------------------------------------------------------
    struct Choice {
        bool selected = false;
        std::string accessibilityLabel;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    struct PreviewContent {
        std::string titleLine;
        bool titleIsPlaceholder = false; // drawn in the secondary colour
        std::optional<std::string> descriptionLine;
        std::string icon;
        FolderColor color = FolderColor::blue;
        friend bool operator==(const PreviewContent&, const PreviewContent&) = default;
    };
    struct SettingsRows {
        bool showsReadOnlyLink = false;
        bool showsSharePassword = false;
        std::string sharePasswordField; // empty while there is no password
        Date expirationShown;           // the picked date, else 30 days after `now`
        std::string maxMembersField;    // empty for no limit
        friend bool operator==(const SettingsRows&, const SettingsRows&) = default;
    };

    static bool createEnabled(std::string_view name, bool isCreating);
    static PreviewContent preview(std::string_view name, std::string_view description, const std::string& icon,
                                  FolderColor color);
    static SettingsRows settingsRows(const ShareSettings& settings, const std::optional<std::string>& sharePassword,
                                     Date now);
    static std::string colorLabel(FolderColor color);

    bool createEnabled() const { return createEnabled(name_, isCreating_); }
    PreviewContent preview() const { return preview(name_, description_, selectedIcon_, selectedColor_); }
    SettingsRows settingsRows(Date now) const { return settingsRows(shareSettings_, sharePassword_, now); }
    Choice iconChoice(std::string_view icon) const;
    Choice colorChoice(FolderColor color) const;
    std::optional<std::string> overlayMessage() const;

private:
    explicit CreateSharedPinboardModel(Inputs inputs);
    static Task<void> finished();
    static Task<void> run(std::shared_ptr<CreateSharedPinboardModel> self, std::shared_ptr<SharedPinboardCreator> creator,
                          std::string name, std::optional<std::string> description, bool isPrivate);
    const std::shared_ptr<SharedPinboardCreator>& creator();
    void change(const std::function<void()>& edit);
    void editSettings(const std::function<void(ShareSettings&)>& edit);

    Inputs inputs_;
    ChangeAnnouncer changes_;
    std::shared_ptr<SharedPinboardCreator> creator_;
    std::string name_;
    std::string description_;
    std::string selectedIcon_ = defaultIcon;
    FolderColor selectedColor_ = FolderColor::blue;
    ShareSettings shareSettings_;
    std::optional<std::string> sharePassword_;
    bool isCreating_ = false;
    bool dismissed_ = false;
    std::optional<std::string> errorMessage_;
};

} // namespace velmora

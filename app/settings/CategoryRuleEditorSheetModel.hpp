#pragma once

#include "app/intelligence/categories/CategoryRuleDraft.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Calendar;
class CategoryOrganizationCoordinator;

// The rule editor's state and rules: the draft every control edits, whether the advanced query
// is shown, and the message of the last refused save. Nothing is stored until save() succeeds;
// dropping the model discards the draft. Every change of the draft clears the save message.
//
// Main thread only (the coordinator's saving runs there).
class CategoryRuleEditorSheetModel {
public:
    // The "File into" picker's value for "New Category…": a NUL, then "new-category".
    static constexpr std::string_view newCategoryTag{"\0new-category", 13};
    static constexpr std::string_view applicationsFolder = "/usr/share/applications";
    // Desktop entries larger than this are not read.
    static constexpr std::uintmax_t maxDesktopEntryBytes = 256 * 1024;

    // Keeps the draft, except that an existing destination is brought to the stored form of one
    // of the coordinator's assignable names (ignoring case), else to the first of them, else to
    // the empty text. The advanced query starts shown when the draft has one.
    CategoryRuleEditorSheetModel(CategoryRuleDraft draft, CategoryOrganizationCoordinator& coordinator,
                                 std::function<void()> onDismiss);

    const CategoryRuleDraft& draft() const { return draft_; }
    // Changes the draft; a change clears the save message.
    void edit(const std::function<void(CategoryRuleDraft&)>& change);
    // The size in kilobytes, brought into 1…102400.
    void setSizeKilobytes(long long kilobytes);

    bool isEditing() const { return draft_.editingRuleID.has_value(); }
    std::string title() const { return isEditing() ? "Edit rule" : "Add rule"; }
    std::string saveButtonTitle() const { return isEditing() ? "Save" : "Add Rule"; }

    bool showsAdvanced() const { return showsAdvanced_; }
    void setShowsAdvanced(bool shown) { showsAdvanced_ = shown; }
    const std::optional<std::string>& saveError() const { return saveError_; }

    // The picker's value: the new-category tag while the draft creates a category, else the
    // destination. Setting clears the save message; choosing the tag keeps the old destination.
    std::string destination() const;
    void setDestination(std::string_view value);

    // The coordinator's assignable category names, in its order, read now.
    std::vector<std::string> assignableCategories() const;

    CategoryRuleDraft::Validation validation() const { return draft_.validate(); }
    // The Rule name placeholder: "Optional" while the draft is invalid, else the name the rule
    // gets when the field stays empty.
    std::string defaultNamePrompt() const;
    std::string conditionNote(const Calendar& calendar) const;
    bool canSave() const;
    static bool canSave(const CategoryRuleDraft& draft, const std::vector<std::string>& categories);

    // Hands the draft to the coordinator. True (and dismissed) when the rule was stored; else
    // the sheet stays and saveError() says why.
    bool save();
    void cancel();

    // Sets the source application from a chosen desktop entry.
    void chooseApp(const std::filesystem::path& desktopEntry);
    // The name capture records for copies from that application: the entry's Name, else the
    // file name without ".desktop". Only a regular file within the size limit is read, and
    // nothing in it is run.
    static std::string copiedSourceAppName(const std::filesystem::path& desktopEntry);
    // The folders the chooser offers: the system's, then the user's.
    static std::vector<std::filesystem::path> applicationFolders();

private:
    CategoryRuleDraft draft_;
    CategoryOrganizationCoordinator& coordinator_;
    std::function<void()> onDismiss_;
    bool showsAdvanced_ = false;
    std::optional<std::string> saveError_{};
};

} // namespace velmora

/*
 * Holds a working copy of a rule draft while a sheet edits it, and hands that copy to the
 * coordinator on save. The setters here change the draft through edit(), which drops the last save
 * message once something really differs. Validation, the name prompt and the category names are
 * worked out anew on each request, so nothing has to be refreshed after an edit. The file-local
 * helpers read a chosen desktop entry under strict limits to fill in the source application.
 */
#include "app/settings/CategoryRuleEditorSheetModel.hpp"

#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/intelligence/categories/CategoryNamePrompt.hpp"
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/search/Calendar.hpp"
#include "platform/foundation/DesktopEntryText.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace velmora {

namespace {

// Built on first use and shared by the save and cancel paths.
const Logger& editorLogger() {
    static const Logger logger{"CategoryRuleEditor"};
    return logger;
}

// The whole file when it is a regular file (not through a symbolic link) of at most `cap`
// bytes; nothing otherwise. Opening never blocks on a pipe or a device.
std::optional<std::string> readDesktopEntryText(const std::filesystem::path& path, std::uintmax_t cap) {
    // O_NONBLOCK matters because opening a pipe for reading would otherwise wait for a writer.
    // O_NOFOLLOW refuses only a link in the last path component; links among the parent folders
    // are still followed. An entry that is itself a link yields nothing, and the caller falls back
    // to its file name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    // The checks use the open descriptor and not the path, so they describe the very file that is
    // read even if the path is replaced meanwhile. A file of exactly `cap` bytes is accepted.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= cap) {
        std::string content;
        char buffer[8192];
        bool failed = false;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A failed read discards what was gathered, so a caller gets the full text or nothing,
            // never a part.
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) break;
            content.append(buffer, static_cast<std::size_t>(got));
            // The file may grow while it is read.
            if (content.size() > cap) {
                failed = true;
                break;
            }
        }
        if (!failed) text = std::move(content);
    }
    ::close(fd);
    return text;
}

// The untranslated Name of the [Desktop Entry] group, as capture reads it (the last one wins).
std::string desktopEntryNameKey(const std::string& text) {
    // Stays empty when the group has no Name, which the caller treats like an unreadable file.
    // Keys must match exactly, so "Name[de]" is passed over; with Name=A followed by Name=B the
    // result is "B".
    std::string name;
    DesktopEntryText::forEachMainGroupEntry(text, [&name](const std::string& key, const std::string& value) {
        if (key == "Name") name = value;
    });
    return name;
}

} // namespace

CategoryRuleEditorSheetModel::CategoryRuleEditorSheetModel(CategoryRuleDraft draft,
                                                           CategoryOrganizationCoordinator& coordinator,
                                                           std::function<void()> onDismiss)
    : draft_(std::move(draft)), coordinator_(coordinator), onDismiss_(std::move(onDismiss)) {
    // A draft that creates a category keeps its destination untouched, since the picker then shows
    // the tag instead. The parameter has been moved from by now, so the body works on draft_.
    if (!draft_.createsNewCategory) {
        const std::vector<std::string> names = assignableCategories();
        const auto same = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return CategoryNames::equalIgnoringCase(name, draft_.destinationCategory);
        });
        if (same != names.end()) {
            // Takes the list's own spelling, so a draft with "links" becomes "Links" when that is
            // the assignable name, and the picker's value equals one of its choices.
            draft_.destinationCategory = *same;
        } else {
            // The draft can therefore differ from the rule it was made from before the user
            // touches anything: a category that is no longer assignable is replaced by the first
            // one that is.
            draft_.destinationCategory = names.empty() ? std::string() : names.front();
        }
    }
    showsAdvanced_ = !draft_.advancedQuery.empty();
}

// The change runs on a copy, which allows the comparison afterwards and leaves draft_ as it was if
// the callback throws. Setting a field to the value it already has counts as no change and keeps
// the save message.
void CategoryRuleEditorSheetModel::edit(const std::function<void(CategoryRuleDraft&)>& change) {
    CategoryRuleDraft changed = draft_;
    change(changed);
    if (changed == draft_) return;
    draft_ = std::move(changed);
    saveError_.reset();
}

void CategoryRuleEditorSheetModel::setSizeKilobytes(long long kilobytes) {
    // Clamping happens in long long, before the cast to int. Narrowing first could wrap a huge
    // entry into a plausible size: 4294967306 would typically turn into 10, whereas here it
    // becomes the maximum. An entry of 0 becomes 1.
    const long long clamped = std::clamp<long long>(kilobytes, CategoryRuleDraft::minimumKilobytes,
                                                    CategoryRuleDraft::maximumKilobytes);
    edit([clamped](CategoryRuleDraft& draft) { draft.sizeKilobytes = static_cast<int>(clamped); });
}

std::string CategoryRuleEditorSheetModel::destination() const {
    // The tag is a string_view with an explicit length, so its leading NUL survives the
    // conversion; going through a C string would give an empty text.
    return draft_.createsNewCategory ? std::string(newCategoryTag) : draft_.destinationCategory;
}

void CategoryRuleEditorSheetModel::setDestination(std::string_view value) {
    // Needed besides the reset in edit(), which returns early when the same destination is chosen
    // again.
    saveError_.reset();
    const bool creates = value == newCategoryTag;
    edit([&](CategoryRuleDraft& draft) {
        draft.createsNewCategory = creates;
        if (!creates) draft.destinationCategory = std::string(value);
    });
}

std::vector<std::string> CategoryRuleEditorSheetModel::assignableCategories() const {
    return coordinator_.actionAffordances().assignableCategories;
}

std::string CategoryRuleEditorSheetModel::defaultNamePrompt() const {
    // The result is kept in a local because `valid` points into it.
    const CategoryRuleDraft::Validation result = validation();
    const auto* valid = std::get_if<CategoryRuleDraft::Valid>(&result);
    if (valid == nullptr) return "Optional";
    return CategoryRule::defaultName(valid->query,
                                     draft_.createsNewCategory ? draft_.newCategoryName : draft_.destinationCategory);
}

std::string CategoryRuleEditorSheetModel::conditionNote(const Calendar& calendar) const {
    return CategoryRuleDraft::note(validation(), calendar);
}

// Decides from its arguments alone, so it can be asked about any draft and list. The conditions
// must validate first; then a new name must survive sanitizing, or an existing destination must
// match a listed name ignoring case. An empty list therefore rules out every draft that does not
// create a category.
bool CategoryRuleEditorSheetModel::canSave(const CategoryRuleDraft& draft, const std::vector<std::string>& categories) {
    const CategoryRuleDraft::Validation result = draft.validate();
    if (!std::holds_alternative<CategoryRuleDraft::Valid>(result)) return false;
    if (draft.createsNewCategory) {
        return CategoryDiscoveryEngine::sanitizeProposedName(draft.newCategoryName, {}, {}, {}).has_value();
    }
    return std::any_of(categories.begin(), categories.end(), [&](const std::string& name) {
        return CategoryNames::equalIgnoringCase(name, draft.destinationCategory);
    });
}

bool CategoryRuleEditorSheetModel::canSave() const { return canSave(draft_, assignableCategories()); }

// Does not ask canSave() first; the coordinator's answer decides. A refusal returned as a value
// and a thrown exception both end with a message and false, and the draft is kept for another try.
bool CategoryRuleEditorSheetModel::save() {
    try {
        const CategoryResult<CategoryRule> result = coordinator_.saveConfiguredCategoryRule(draft_);
        if (const auto* error = std::get_if<CategoryCreationError>(&result)) {
            saveError_ = CategoryNamePrompt::message(*error);
            return false;
        }
    } catch (const std::exception& error) {
        editorLogger().error("Saving a category rule failed: {}; the editor stays open", {pub(error.what())});
        saveError_ = error.what();
        return false;
    }
    // Clearing the message and dismissing come only after the coordinator has accepted the rule. A
    // missing callback is logged, yet the result is still true because the rule is stored.
    saveError_.reset();
    if (onDismiss_) {
        onDismiss_();
    } else {
        editorLogger().fault("The rule was saved, but the editor has no way to close", {});
    }
    return true;
}

void CategoryRuleEditorSheetModel::cancel() {
    if (onDismiss_) {
        onDismiss_();
    } else {
        editorLogger().fault("The editor has no way to close", {});
    }
}

void CategoryRuleEditorSheetModel::chooseApp(const std::filesystem::path& desktopEntry) {
    const std::string name = copiedSourceAppName(desktopEntry);
    edit([&](CategoryRuleDraft& draft) { draft.sourceApp = name; });
}

// An entry that is unreadable, too large or without a Name is not an error: the name then comes
// from the file name, so "editor.desktop" gives "editor".
std::string CategoryRuleEditorSheetModel::copiedSourceAppName(const std::filesystem::path& desktopEntry) {
    if (const std::optional<std::string> text = readDesktopEntryText(desktopEntry, maxDesktopEntryBytes)) {
        std::string name = desktopEntryNameKey(*text);
        if (!name.empty()) return name;
    }
    const std::string fileName = desktopEntry.filename().string();
    std::string stem = fileName;
    constexpr std::string_view suffix = ".desktop";
    // The strict size comparison keeps a file called just ".desktop" from being cut to nothing. A
    // stem of blanks only, as in "  .desktop", trims to empty and the full file name is returned.
    if (stem.size() > suffix.size() && stem.ends_with(suffix)) stem.resize(stem.size() - suffix.size());
    stem = Text::trimmingSpacesAndNewlines(stem);
    return stem.empty() ? fileName : stem;
}

std::vector<std::filesystem::path> CategoryRuleEditorSheetModel::applicationFolders() {
    std::vector<std::filesystem::path> folders{std::filesystem::path(applicationsFolder)};
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute value counts. With XDG_DATA_HOME=data and HOME=/home/u the second folder is
    // /home/u/.local/share/applications; when neither is absolute, the system folder stands alone.
    // Whether a folder exists is not checked.
    if (dataHome != nullptr && *dataHome == '/') {
        folders.push_back(std::filesystem::path(dataHome) / "applications");
    } else if (home != nullptr && *home == '/') {
        folders.push_back(std::filesystem::path(home) / ".local/share/applications");
    }
    return folders;
}

} // namespace velmora

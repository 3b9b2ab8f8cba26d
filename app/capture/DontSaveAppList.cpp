/*
 * Merges the excluded application identities and the sensitive application names into one list for
 * display, and tests a copy's candidates against both. The overloads taking the two stores read
 * their sets and hand them to the overloads that do the work. Identities and names match
 * differently: an identity goes through ExcludedBundleIDFilter::excludes, a name by containment
 * ignoring case. The built-in names and the comparison of capture health values are here too.
 */
#include "app/capture/DontSaveAppList.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Case-insensitive containment: both sides lower-cased in the root locale.
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return Text::lowercased(text).find(Text::lowercased(part)) != std::string::npos;
}

} // namespace

// The prefix keeps an identity and a name with the same text apart, which also makes the id usable
// as the tie-breaker when sorting.
std::string DontSaveAppList::Entry::id() const {
    return (match.kind == Match::Kind::app ? "app:" : "name:") + match.text;
}

const std::map<std::string, std::string>& DontSaveAppList::builtInAppTitles() {
    // Keys are looked up by exact, case-sensitive text and are the same identities as
    // ExcludedBundleIDFilter::defaultExcludedBundleIDs().
    static const std::map<std::string, std::string> titles{
        {"1password", "1Password"},
        {"com.onepassword.OnePassword", "1Password (Flatpak)"},
        {"com.bitwarden.desktop", "Bitwarden"},
        {"bitwarden", "Bitwarden (package)"},
        {"org.keepassxc.KeePassXC", "KeePassXC"},
        {"org.gnome.seahorse.Application", "Passwords and Keys"},
        {"org.gnome.World.Secrets", "Secrets"},
        {"org.kde.kwalletmanager5", "KWalletManager"},
    };
    return titles;
}

std::vector<DontSaveAppList::Entry> DontSaveAppList::entries(
    const std::set<std::string>& bundleIDs, const std::set<std::string>& disabledBundleIDs,
    const std::set<std::string>& names, const std::set<std::string>& disabledNames,
    const std::function<std::string(const std::string&)>& installedName) {
    std::vector<Entry> list;
    const auto& titles = builtInAppTitles();
    for (const auto& id : bundleIDs) {
        const auto builtIn = titles.find(id);
        // The built-in title wins, then the name installedName gives; without that function the
        // identity itself is shown.
        std::string title = builtIn != titles.end() ? builtIn->second : (installedName ? installedName(id) : id);
        list.push_back({{Entry::Match::Kind::app, id}, std::move(title), !disabledBundleIDs.count(id)});
    }
    for (const auto& name : names) {
        list.push_back({{Entry::Match::Kind::name, name}, name, !disabledNames.count(name)});
    }
    // Titles that differ just in case tie and fall to the id: the identity "1password", titled
    // "1Password", comes before the name entry "1Password", since "app:" sorts before "name:".
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        const auto order = Text::localizedCompare(Text::lowercased(a.title), Text::lowercased(b.title));
        if (order != 0) return order < 0;
        return a.id() < b.id();
    });
    return list;
}

std::optional<DontSaveAppList::Skip> DontSaveAppList::skip(const CopySourceCandidates& candidates,
                                                           const ExcludedBundleIDFilter& apps,
                                                           const std::set<std::string>& names,
                                                           const std::set<std::string>& disabledNames) {
    // All identities are tried before the first name, so a copy matching both ways is reported as
    // appEntry.
    for (const auto& id : candidates.bundleIDs) {
        if (id && !id->empty() && apps.excludes(*id)) return Skip::appEntry;
    }
    for (const auto& name : candidates.names) {
        if (!name) continue;
        for (const auto& entry : names) {
            // An empty entry has to be passed over because it is contained in every name and would
            // stop each copy that has a named candidate.
            if (disabledNames.count(entry) || entry.empty()) continue;
            // The entry must lie within the candidate's name, not the reverse: "Banking" matches
            // "My Banking App" but not "Bank".
            if (containsIgnoringCase(*name, entry)) return Skip::nameEntry;
        }
    }
    return std::nullopt;
}

std::vector<DontSaveAppList::Entry> DontSaveAppList::entries(
    const ExcludedBundleIDFilter& apps, const SensitiveAppList& names,
    const std::function<std::string(const std::string&)>& installedName) {
    return entries(apps.excludedBundleIDs(), apps.disabledBundleIDs(), names.apps.get(), names.disabledApps.get(),
                   installedName);
}

std::optional<DontSaveAppList::Skip> DontSaveAppList::skip(const CopySourceCandidates& candidates,
                                                           const ExcludedBundleIDFilter& apps, const SensitiveAppList& names) {
    return skip(candidates, apps, names.apps.get(), names.disabledApps.get());
}

std::string_view DontSaveAppList::listWords(Skip skip) {
    return skip == Skip::appEntry ? "Don't Save Copies (app entry)" : "Don't Save Copies (name entry)";
}

const std::set<std::string>& MonitoringPolicy::defaultSensitiveApps() {
    // Used as name entries these match by containment, so "Wallet" also covers "KWalletManager".
    static const std::set<std::string> names{"1Password", "Bitwarden", "LastPass", "Banking", "Wallet"};
    return names;
}

bool MonitoringPolicy::CaptureHealth::operator==(const CaptureHealth& other) const {
    // Past this check just the number belonging to the kind counts; healthy and paused values are
    // equal whatever gap and run hold.
    if (kind != other.kind) return false;
    if (kind == Kind::stalled) return gap == other.gap; // a gap that is not a number equals nothing
    if (kind == Kind::dropping) return run == other.run;
    return true;
}

} // namespace velmora

/*
 * Builds the flat list of settings search entries, each holding a tab, a section name, a title,
 * optional subtitle and info texts, and keywords. A section becomes one head entry titled with the
 * section's own name, followed by one entry for each of its rows. The entries that depend on
 * neither the capture rules nor the availability flags are built once and kept; a request copies
 * them, then appends the capture rules, the conditional sections and the conditional rows, in that
 * order. Sections of one tab are therefore not contiguous in the result, and a consumer has to
 * group by the tab and section stored in the entry, not by position.
 */
#include "app/settings/SettingsSearchCatalog.hpp"

#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/settings/SecuritySettingsPaneModel.hpp"

#include <utility>

namespace velmora {

namespace {

using Row = SettingsSearchCatalog::Row;
using Keywords = std::vector<std::string>;
using Entries = std::vector<SettingsSearchEntry>;

// The optional arguments are positional, so a row with keywords but no texts must pass
// std::nullopt twice to reach the last one. Subtitle and info have the same type: a text put in
// the wrong place still compiles and ends up in the other field.
Row catalogRow(std::string title, std::optional<std::string> subtitle = std::nullopt,
               std::optional<std::string> info = std::nullopt, Keywords keywords = {}) {
    return Row{std::move(title), std::move(subtitle), std::move(info), std::move(keywords)};
}

// Takes the source by value so that its strings can be moved out. A temporary, as passed
// throughout this code, costs no string copies, while a named list would be copied first and stay
// intact for its owner. Order is kept and duplicates are not removed.
void appendEntries(Entries& into, Entries more) {
    into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The first list is a by-value copy, so extending it cannot alter the caller's list. That matters
// when it is the shared list behind localOnly(): three words joined with the seven of the link
// preview row give a new list of ten, and the shared one still has three. Repeated words are kept.
Keywords joined(Keywords first, const Keywords& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Hands out a reference to a list that lives until the program ends, so it can be passed on
// without a lifetime concern. Callers that need more words go through joined, which copies.
const Keywords& localOnly() { return SettingsSearchCatalog::localOnlySuccessorKeywords(); }

// Four sections of 3, 3, 2 and 6 rows, each with its head, give 18 entries. Two further sections
// of this tab, Capture Rules and Categories, are added per request elsewhere, and Updates only
// when the updater is available.
Entries generalEntries() {
    constexpr auto tab = SettingsTab::general;
    Entries made;
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Startup",
        {catalogRow("Auto-paste permission",
                    "Lets Velmora auto-paste into the app you're working in. Optional — everything else works without it.",
                    std::nullopt, {"accessibility", "device control and data access"}),
         catalogRow("Launch at login", "Start Velmora automatically when you log in."),
         catalogRow("Appearance", "System follows this computer's Light or Dark appearance.", std::nullopt,
                    {"dark mode", "light mode", "dark theme", "light theme", "theme", "night"})},
        {"login item", "start", "tray", "permission", "grant", "auto-paste permission"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Pasting",
        {catalogRow("Enable auto-paste", "Paste into the app you're working in the moment you pick an item."),
         catalogRow("Move restored items to top", "Re-copying an item promotes it to the top of the history."),
         catalogRow("Show history hotkey")},
        {"paste", "auto paste", "shortcut", "promote", "reorder"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Copy feedback",
        {catalogRow("Confirm each saved copy", "Briefly shows a checkmark on the tray icon when a copy is saved."),
         catalogRow("Play a sound", "Also plays a short sound, for when the tray is hidden.")},
        {"copy", "copied", "confirmation", "notification", "feedback", "checkmark", "sound", "tray icon"}));
    // "Ignore rapid copies" passes std::nullopt as subtitle so that its long explanation lands in
    // the info field. That text speaks of "the window below", which relies on the "Rapid copy
    // window" row coming after it.
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Filtering",
        {catalogRow("Ignore short selections", "Skip capturing tiny copies like single characters or stray letters."),
         catalogRow("Minimum text length", "Copied text shorter than this isn't saved to history."),
         catalogRow("Ignore rapid copies", std::nullopt,
                    "Intended for apps that write the clipboard several times in a row. It discards ANY copy — "
                    "whatever the content — made within the window below of the last saved item, so copying two "
                    "things quickly by hand loses the second. Off by default for that reason. Duplicate detection "
                    "already handles the repeated-write case on its own."),
         catalogRow("Rapid copy window", "Copies made within this long of the last saved item aren't saved."),
         catalogRow("Skip images", "Copied images aren't saved to history at all."),
         catalogRow("Maximum image size", "Images larger than this aren't saved to history.")},
        {"filter", "ignore", "images", "size limit"}));
    return made;
}

// Gives 10 entries: a head and 3 rows for the global shortcuts, a head and 5 rows for the paste
// stack. Words such as "pause monitoring" and "stop saving" sit on the first head, not on the row
// that turns saving on or off.
Entries hotkeyEntries() {
    constexpr auto tab = SettingsTab::hotkeys;
    Entries made;
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Global Shortcuts",
        {catalogRow("Show clipboard history"), catalogRow("Save clipboard history on/off"),
         catalogRow("Paste item 1–9")},
        {"hotkey", "shortcut", "keyboard", "number keys", "quick select", "quick paste", "digits", "pause",
         "pause monitoring", "stop saving", "turn off"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Paste Stack",
        {catalogRow("Paste next from stack"), catalogRow("Toggle stack recording"),
         catalogRow("Paste newest first", "Off = oldest first (FIFO). On = newest first (LIFO)."),
         catalogRow("Stack"), catalogRow("Clear paste stack")},
        {"queue", "fifo", "lifo", "record"}));
    return made;
}

// A single section needs no accumulator, so its list is returned directly: a head and 9 rows. The
// screen sharing row takes its info from SecuritySettingsPaneModel instead of repeating the
// wording, so an edit there carries over to this entry.
Entries securityEntries() {
    // The Secure Enclave is not on this platform: its keyword is left out.
    return SettingsSearchCatalog::section(
        SettingsTab::security, "Security Status",
        {catalogRow("Encryption"), catalogRow("Key derivation"), catalogRow("Key storage"),
         catalogRow("Threat monitoring"), catalogRow("Enable threat detection"),
         catalogRow("Hide clips while sharing your screen", std::nullopt, SecuritySettingsPaneModel::hideClipsInfo,
                    {"screen share", "screen sharing", "zoom", "teams", "meet", "meeting", "presentation",
                     "recording", "redact", "banner"}),
         catalogRow("Disk encryption"), catalogRow("Security Level"),
         catalogRow("Audit log", "Tamper-evident record of security events.")},
        {"aes", "hkdf", "keychain", "keyring", "luks", "dm-crypt", "posture", "debugger", "screen recording", "tamper", "audit",
         "trail", "events"});
}

// Gives 12 entries from four sections. Two section names here, "Automation & Network" and "Usage
// data & crash reports", are repeated as literals in conditionalRowEntries, which adds rows to
// them; a renamed section must be changed in both places, or the added rows will name a section
// that has no head.
Entries privacyEntries() {
    constexpr auto tab = SettingsTab::privacy;
    Entries made;
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Secrets & Passwords",
        {catalogRow("When a secret is detected",
                    "Applies to API keys, tokens, private keys, payment cards, and Social Security numbers."),
         catalogRow("Re-hide a revealed secret after",
                    "A secret you reveal goes back to masked on its own. 0 keeps it until the popup closes."),
         catalogRow("Don't save passwords",
                    "Skips labeled passwords (\"password: …\") and symbol-bearing generated passwords from browsers; "
                    "other password-like browser tokens (and all passwords when off) follow When a secret is "
                    "detected above.",
                    std::nullopt, {"exclude passwords"}),
         catalogRow("Clear clipboard after pasting a secret",
                    "Velmora works with your computer's clipboard, it doesn't replace it. When you paste or copy a "
                    "detected secret from Velmora, it stays on this computer and is cleared from the clipboard after "
                    "the delay (30 seconds by default); secrets copied in other apps are left alone.")},
        {"data protection", "secret", "secrets", "secret handling", "sensitive", "credit card", "ssn", "on-device",
         "mask", "preview", "hide", "reveal", "blur", "timeout", "re-hide", "password", "clear clipboard",
         "auto-clear", "1password", "bitwarden", "keepassxc", "concealed", "api key", "token"}));
    // The scripts row reuses the local-only words as they stand, while the link preview row needs
    // them together with its own and so builds a joined copy.
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Automation & Network",
        {catalogRow("Flag suspicious scripts and commands",
                    "Records a warning in the local security audit log when copied text looks like a script, SQL, "
                    "or shell command. Your copy is still saved."),
         catalogRow("Allow scripts and AI agents", std::nullopt, std::nullopt, localOnly()),
         catalogRow("Load link previews on hover",
                    "Loads a hovered link's page title and description from the link's website: up to 64 KB of the "
                    "page, stopping at the end of its head section, sent without cookies. Only public HTTPS links on "
                    "the standard port are loaded; private-network addresses and links that carry a token are "
                    "skipped. Copying a link never loads it.",
                    std::nullopt,
                    joined(localOnly(),
                           {"link preview", "url", "website", "hover", "title", "description", "fetch"}))},
        {"data protection", "script", "command", "sql", "ai", "shortcuts", "agents", "automation", "spotlight",
         "network", "links"}));
    // With no rows, section returns just the head entry, so the section's name and these keywords
    // are all that represents it in the list.
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Don't Save Copies from These Apps", {},
        {"exclude", "excluded applications", "exclude app", "sensitive", "sensitive apps", "ignore app",
         "don't save", "skip", "block app", "never record", "banking", "wallet", "bundle id", "app name"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Usage data & crash reports",
        {catalogRow("Share usage data",
                    "App version, processor type, which features you use and roughly how often, and how well the app "
                    "performs — timings and counts, never what you copy — with your IP address and country.")},
        {"telemetry", "analytics", "diagnostics", "crash", "usage", "opt in", "consent"}));
    return made;
}

// Gives a head and the "Off" row. The "Velmora Account" choice of the same section is added by
// conditionalRowEntries when accounts are enabled, under the same literal name "Sync". The head's
// keywords are its five own words followed by the three local-only ones.
Entries accountSyncEntries() {
    return SettingsSearchCatalog::section(
        SettingsTab::accountSync, "Sync",
        {catalogRow("Off", "No sync. Your clipboard history stays on this computer.")},
        joined({"air gap", "hipaa", "sync", "cross device", "end to end"}, localOnly()));
}

// Four sections with 2, 5, 3 and 2 rows give 16 entries. Review and Recently Deleted belong to
// this tab too but depend on availability, so they must stay out of this list, which is cached for
// the life of the process.
Entries storageEntries() {
    constexpr auto tab = SettingsTab::storage;
    Entries made;
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "History Limits",
        {catalogRow("Maximum items", "Oldest unpinned items go first; pinned items are kept."),
         catalogRow("Maximum storage", "Total size of the encrypted history in MB. 0 = unlimited.")},
        {"cap", "limit", "how much history"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Storage",
        {catalogRow("Clipboard items"), catalogRow("Encrypted files on disk"), catalogRow("Storage used"),
         catalogRow("Oldest item"), catalogRow("Newest item")},
        {"disk", "space", "size", "usage"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Export and Import",
        {catalogRow("Only allow password-protected exports",
                    "Removes the unencrypted JSON Lines option when exporting history.", std::nullopt,
                    {"password-protected", "plain export", "jsonl", "encrypted export", "hipaa", "banking", "pci",
                     "compliance"}),
         catalogRow("Export history",
                    "Every item, pin and snippet in one file, password-protected unless you choose otherwise."),
         catalogRow("Import history",
                    "Adds the items in a Velmora export to this computer's history. Items already here are skipped.")},
        {"backup", "back up", "export", "download my data", "data portability", "new computer", "move",
         "save history", "import", "restore", "restore history"}));
    appendEntries(made, SettingsSearchCatalog::section(
        tab, "Maintenance",
        {catalogRow("Clear history", "Remove every clip except your pinned items and snippets.", std::nullopt,
                    {"clear clipboard", "clear unpinned", "keep pinned", "start fresh"}),
         catalogRow("Clear all stored data",
                    "Permanently delete every clipboard item on this computer, including pinned ones. If you sync "
                    "with a Velmora Account, your other computers delete them too.")},
        {"delete everything", "right to erasure", "gdpr", "erase"}));
    return made;
}

// "Release Notes" repeats "what's new" and "changelog" although the section lists them as well:
// section keywords are stored on the head entry alone and are not inherited by rows.
// "Acknowledgments…" carries the other spelling as a keyword for the same reason.
Entries aboutEntries() {
    return SettingsSearchCatalog::section(
        SettingsTab::about, "Resources",
        {catalogRow("Release Notes", std::nullopt, std::nullopt, {"what's new", "changelog", "version history"}),
         catalogRow("Replay Welcome Tour"), catalogRow("Export Diagnostics…"), catalogRow("Send Feedback…"),
         catalogRow("Acknowledgments…", std::nullopt, std::nullopt, {"acknowledgements"})},
        {"onboarding", "diagnostics", "licenses", "support", "problem", "bug", "crash", "report", "email", "contact",
         "feedback", "changelog", "what's new"});
}

// The lambda runs once, on the first call, and C++ makes that initialization safe when several
// threads arrive together. Later calls return the same 74 entries (18 + 10 + 10 + 12 + 2 + 16 +
// 6). Only content that stays the same for the whole run belongs here: anything that reads an
// availability flag would be frozen at its first value.
const Entries& baseEntries() {
    static const Entries base = [] {
        Entries made;
        appendEntries(made, generalEntries());
        appendEntries(made, hotkeyEntries());
        appendEntries(made, securityEntries());
        appendEntries(made, privacyEntries());
        appendEntries(made, accountSyncEntries());
        appendEntries(made, storageEntries());
        appendEntries(made, aboutEntries());
        return made;
    }();
    return base;
}

// Built anew on each request, with one row per rule in the order ClipboardCaptureRule lists them,
// so a new rule appears here without an edit. Three rules would give four entries; with none, the
// head alone remains. Titles and subtitles are copied, leaving the rules untouched.
Entries captureRuleEntries() {
    std::vector<Row> rows;
    for (const auto& rule : ClipboardCaptureRule::all()) rows.push_back(catalogRow(rule.title, rule.subtitle));
    return SettingsSearchCatalog::section(SettingsTab::general, "Capture Rules", rows,
                                          {"tracking", "utm", "whitespace", "line endings", "clean up"});
}

// Adds whole sections, each with its own head. Categories depends on no flag, so the result is
// never empty: with every flag off it holds that head and its one row. The remaining blocks are
// independent of each other, and any combination of flags is valid.
Entries conditionalSectionEntries(const SettingsSearchAvailability& availability) {
    Entries made;
    // Labelling by an on-device model is not offered under another vendor's name here.
    appendEntries(made, SettingsSearchCatalog::section(
        SettingsTab::general, "Categories",
        {catalogRow("Sort clips into categories automatically",
                    "Files non-secret text clips into categories like Code, Links, and Notes by their shape and "
                    "keywords, or with a local model server when one is set up. Manual categories and Category Rules "
                    "always stay active.",
                    std::nullopt,
                    {"ai", "categories", "code", "links", "notes", "label", "label clips", "auto categorize"})},
        {"category rules", "always file", "rule", "rules", "categorize", "auto file", "smart category"}));
    // Adds 16 entries: four sections that are a head alone, and Admin Policy with a head and 11
    // rows. "Organization" occurs both as a section head and as a row of Admin Policy, so a title
    // by itself does not identify an entry; the section name tells the two apart.
    if (availability.showsEnterprise) {
        constexpr auto tab = SettingsTab::enterprise;
        appendEntries(made, SettingsSearchCatalog::section(tab, "Organization", {}, {"org", "company"}));
        appendEntries(made,
                      SettingsSearchCatalog::section(tab, "Members & Roles", {}, {"rbac", "roles", "permissions"}));
        appendEntries(made, SettingsSearchCatalog::section(
            tab, "Admin Policy",
            {catalogRow("Source"), catalogRow("Resolved At"), catalogRow("Organization"),
             catalogRow("Enable Admin Policy"), catalogRow("Enforce Minimum Security Level"),
             catalogRow("Minimum Security Level"), catalogRow("Allow Sharing"), catalogRow("Allow Audit Export"),
             catalogRow("Require Login Password for Export"), catalogRow("Allow Cloud Sync"),
             catalogRow("Allow Policy File Overrides")},
            {"mdm", "policy", "managed", "enforce"}));
        appendEntries(made,
                      SettingsSearchCatalog::section(tab, "Audit Logs", {}, {"export", "report", "compliance review"}));
        appendEntries(made,
                      SettingsSearchCatalog::section(tab, "Single Sign-On", {}, {"sso", "saml", "not yet available"}));
    }
    // Adds a head with 4 rows and the Devices head, 6 entries in all. The same flag also adds the
    // "Velmora Account" row of the Sync section in conditionalRowEntries, so that title appears
    // twice under this tab when accounts are enabled.
    if (availability.isAccountEnabled) {
        constexpr auto tab = SettingsTab::accountSync;
        // Unlocking with Touch ID and keeping the Secret Key in iCloud Keychain are not offered on this
        // platform: their rows and words are left out.
        appendEntries(made, SettingsSearchCatalog::section(
            tab, "Velmora Account",
            {catalogRow("Delete Account ↗", std::nullopt, std::nullopt, {"delete account", "close account"}),
             catalogRow("Master Password"),
             catalogRow("Emergency Kit",
                        "Holds your Secret Key for signing in on new computers and your Recovery Key if you forget "
                        "your master password. Print a copy or store the PDF in a password manager. Generating a "
                        "new kit replaces your Recovery Key; your Secret Key stays the same."),
             catalogRow("Secret Key",
                        "Signs in to your account alongside your master password on a new computer. Add one if your "
                        "account doesn't have one yet, or show the key this computer keeps without replacing your "
                        "Recovery Key.")},
            {"sign in", "log in", "sign out", "create account", "unlock", "email", "recovery", "biometric",
             "fingerprint", "delete account", "close account", "erase", "gdpr", "emergency kit", "recovery key",
             "lost recovery key", "new recovery key", "regenerate", "passwordless", "master password",
             "add password", "secret key", "show secret key", "find secret key", "setup code", "change password",
             "set a password", "no password"}));
        appendEntries(made, SettingsSearchCatalog::section(
            tab, "Devices", {},
            {"device", "remove device", "revoke", "sign out everywhere", "sign out other devices", "lost device",
             "trusted"}));
    }
    // Both features share one "Advanced" section, so it is assembled first and appended once; two
    // separate calls would give two heads of the same name. With both flags on, it has 7 keywords
    // and 1 row, thus 2 entries. The outer test keeps a bare "Advanced" head out when neither is
    // enabled.
    if (availability.isWebDAVEnabled || availability.isLocalPairingEnabled) {
        Keywords keywords{"advanced"};
        std::vector<Row> rows;
        if (availability.isWebDAVEnabled) {
            keywords.insert(keywords.end(), {"webdav", "nextcloud", "self hosted"});
            rows.push_back(
                catalogRow("WebDAV / Nextcloud", "Self-hosted end-to-end sync for teams running their own server."));
        }
        // Local pairing contributes keywords but no row. If it is the only one enabled, the rows
        // stay empty and the section is a single head with 4 keywords.
        if (availability.isLocalPairingEnabled) keywords.insert(keywords.end(), {"pair", "multipeer", "iphone"});
        appendEntries(made, SettingsSearchCatalog::section(SettingsTab::accountSync, "Advanced", rows, keywords));
    }
    if (availability.hasReviewItems) {
        appendEntries(made, SettingsSearchCatalog::section(
            SettingsTab::storage, "Review",
            {catalogRow("Large items", "more than your current image limit allows."),
             catalogRow("Unreferenced files", "have no clipboard item. Left in place, never deleted automatically."),
             catalogRow("History set aside")},
            {"oversized", "orphan", "reclaim", "restored", "set aside"}));
    }
    // The 30 days are literal text, not read from a setting, so a changed retention period has to
    // be edited here as well.
    if (availability.keepsRemovedClips) {
        appendEntries(made, SettingsSearchCatalog::section(
            SettingsTab::storage, "Recently Deleted",
            {catalogRow("Clips", "Clips removed from your history stay here for 30 days, then are erased.")},
            {"trash", "bin", "undo delete", "recover", "deleted clips"}));
    }
    return made;
}

// Turns one row into one entry and is shared by section and conditionalRowEntries. Called
// directly, it adds a row to a section whose head is already in the list. The row is taken by
// value and its strings are moved on; the section name is only read, since several rows may use
// it.
void appendRow(Entries& into, SettingsTab tab, const std::string& section, Row row) {
    into.push_back(SettingsSearchEntry::make(tab, section, std::move(row.title), std::move(row.subtitle),
                                             std::move(row.info), std::move(row.keywords)));
}

// Apart from Updates, which is a complete section, the blocks add single rows to sections whose
// heads come from baseEntries. They use appendRow because section would add a second head. With
// every flag off the result is empty; with every flag on it has 7 entries, 4 of them from Updates.
Entries conditionalRowEntries(const SettingsSearchAvailability& availability) {
    Entries made;
    if (availability.isUpdaterAvailable) {
        // Held as a std::string so that the literals around it can be joined with +, which two
        // plain literals do not support.
        const std::string domain = SettingsSearchCatalog::webDomain;
        appendEntries(made, SettingsSearchCatalog::section(
            SettingsTab::general, "Updates",
            {catalogRow("Automatically check for updates", "Looks for a new version at " + domain + " every 6 hours.",
                        std::nullopt, localOnly()),
             catalogRow("Automatically download and install updates",
                        "Downloads new versions from " + domain +
                            " in the background and installs them when you quit Velmora; critical updates prompt "
                            "right away.",
                        std::nullopt, {"auto update", "background", "critical"}),
             catalogRow("Check for Updates…")},
            {"update", "upgrade", "new version", "software update", SettingsSearchCatalog::updaterName}));
    }
    // The section's head is present whatever this flag says and carries the word "crash" itself,
    // so that keyword stays in the list even when this row is left out.
    if (availability.isCrashReportingAvailable) {
        appendRow(made, SettingsTab::privacy, "Usage data & crash reports",
                  catalogRow("Share crash reports",
                             "Where Velmora's code stopped, with the app version, operating system version, chip "
                             "type, IP address, country, region and city, and how long its requests to Velmora's servers "
                             "take, with a short message when one fails. Never anything you copy."));
    }
    if (availability.isOnDeviceAIAvailable) {
        appendRow(made, SettingsTab::privacy, "Automation & Network",
                  catalogRow("AI writing actions", std::nullopt, std::nullopt,
                             {"ai", "rewrite", "smart paste", "clean up", "merge"}));
    }
    // Both texts are given here: the short one becomes the subtitle, the longer one the info.
    if (availability.isAccountEnabled) {
        appendRow(made, SettingsTab::accountSync, "Sync",
                  catalogRow("Velmora Account",
                             "End-to-end encrypted between your signed-in computers. The server never sees plaintext. "
                             "Reaches every computer signed in to your Velmora Account that also chooses it.",
                             "Items are encrypted on this device and only readable by your other signed-in "
                             "computers — the server never sees plaintext, your master password or your recovery "
                             "key. Beta: Velmora has had no independent security audit yet."));
    }
    return made;
}

} // namespace

// Built on the first call and never changed afterwards, so the returned reference stays valid and
// its content stable for every row that uses these words.
const std::vector<std::string>& SettingsSearchCatalog::localOnlySuccessorKeywords() {
    static const Keywords words{"local only", "offline", "no cloud"};
    return words;
}

// Returns one entry more than there are rows: "Copy feedback" with 2 rows gives 3. The name is
// passed to the head twice, as its section and as its title. The keywords go to the head only, so
// a word that should also belong to a particular row must be listed on that row.
std::vector<SettingsSearchEntry> SettingsSearchCatalog::section(SettingsTab tab, const std::string& name,
                                                                const std::vector<Row>& rows,
                                                                const std::vector<std::string>& keywords) {
    Entries made;
    made.reserve(rows.size() + 1);
    made.push_back(SettingsSearchEntry::make(tab, name, name, std::nullopt, std::nullopt, keywords));
    // The rows are const, so each is copied into appendRow's parameter, and the caller's list
    // remains usable.
    for (const auto& row : rows) appendRow(made, tab, name, row);
    return made;
}

// With n capture rules, the result has n + 77 entries when every flag is off (74 kept, n + 1 for
// the rules, 2 for Categories) and n + 114 when every flag is on. Nothing depends on an earlier
// request, so changed availability takes effect with the next call.
std::vector<SettingsSearchEntry> SettingsSearchCatalog::entries(const SettingsSearchAvailability& availability) {
    // This must be a copy: baseEntries returns a const reference to the shared list, and the
    // appends below would otherwise pile up in it from one request to the next.
    Entries made = baseEntries();
    appendEntries(made, captureRuleEntries());
    appendEntries(made, conditionalSectionEntries(availability));
    appendEntries(made, conditionalRowEntries(availability));
    return made;
}

} // namespace velmora

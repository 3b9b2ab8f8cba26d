#pragma once

#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The search bar's help: the filters the query language understands, and the help button's
// open/closed state.
class SearchOperatorHelp {
public:
    struct Operator {
        std::string token;
        std::string description;
        bool operator==(const Operator&) const = default;
    };

    static constexpr const char* title = "Search filters";
    static constexpr const char* buttonTooltip = "Search filters";
    static constexpr const char* buttonAccessibilityLabel = "Search filter help";
    static constexpr const char* buttonIdentifier = "search-bar.operator-hint";
    static constexpr const char* searchPlaceholder = "Search…";
    static constexpr const char* searchBarLabel = "Search clipboard history";
    // The footnote: plain text before and after the example, shown in code style.
    static constexpr const char* footnoteLead = "Combine with text: ";
    static constexpr const char* footnoteExample = "size:>1MB invoice";

    static const std::vector<Operator>& operators();

    bool isShowing() const { return showing_; }
    // The help button: the syntax tip is put away for good, and the help opens or closes.
    void pressButton(UserDefaults& tipStore);
    // The root's toggle counter rose to `token`: a closed help opens (for a token above 0), an
    // open one closes.
    void toggleTokenChanged(int token);
    // The help was closed from outside (a click elsewhere).
    void dismissed() { showing_ = false; }

private:
    bool showing_ = false;
};

// The one-time tip that introduces the filter syntax. Its state lives in the tip store
// (TipStore) over the user's defaults.
struct SearchFilterSyntaxTip {
    static constexpr const char* tipIdentifier = "SearchFilterSyntaxTip";
    static constexpr const char* title = "Filter with Search Syntax";
    static constexpr const char* message =
        "Try is:image, from:Firefox, size:>1MB, or date:>=7d to narrow your history.";
    static constexpr const char* symbolName = "line.3.horizontal.decrease.circle";
    static constexpr const char* suppressedForMultiClipBurstKey = "+isSuppressedForMultiClipBurst";
    static constexpr const char* invalidatedKey = "SearchFilterSyntaxTip.invalidated";

    // Shown only while not put away and not standing back for a burst of copies.
    static bool mayShow(UserDefaults& store);
    static void invalidate(UserDefaults& store);
    static void setSuppressedForMultiClipBurst(UserDefaults& store, bool suppressed);
};

} // namespace velmora

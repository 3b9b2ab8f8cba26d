#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ClipboardPopupViewModel;

// The detail pane's inputs for the selected clip: a snapshot of the popup's
// view model taken at each render, with callbacks that hold the view model
// weakly. The pane's widgets draw from it and act only through it. While the
// screen is observed the content is redacted and every action that would
// reach the clip's content, files or origin is absent.
struct DetailPreviewPanel {
    // The seven kinds of content the pane tells apart, in test order.
    enum class ContentKind { image, file, color, url, json, code, text };
    // What the content area shows.
    enum class ContentOutcome { masked, typed, screenObscured };

    struct EditLine {
        std::string label;
        Date date;
        bool operator==(const EditLine&) const = default;
    };

    // A line or word count over at most a limit of UTF-8 bytes.
    struct BoundedCount {
        std::int64_t count = 0;
        // The text goes on beyond the limit, so the true count may be higher.
        bool isCapped = false;
        bool operator==(const BoundedCount&) const = default;
    };
    static constexpr std::size_t defaultCountLimit = 5000;

    VelmoraItem item;
    bool isRedacted = false;
    bool isSecret = false;
    bool isScreenObscured = false;
    std::optional<float> searchScore;
    // The one-line caption of the clip's sync problem; none without one.
    std::optional<std::string> syncIssueCaption;
    std::function<void()> onClose;
    std::function<void()> onToggleReveal;
    std::function<void(const std::string& url)> onOpenURL;
    // Paths of the files behind a file clip that exist.
    std::optional<std::vector<std::string>> fileTargets;
    std::function<Task<void>()> onLoadFileTargets;
    std::function<void(const std::vector<std::string>&)> onQuickLookFiles;
    std::function<void(const std::vector<std::string>&)> onRevealInFinder;
    std::function<void(bool)> onPaneTextKeyboard;
    std::optional<PopupInlineEdit> inlineEdit;
    std::optional<PaneEditActions> editActions;
    std::function<void()> onEdit;
    std::function<void()> onEditNote;
    std::optional<std::string> originDeviceLabel;
    // Copies text selected in the pane, concealed when the clip holds a detected secret.
    std::function<void(const std::string&)> onCopyText;

    // Every input from the view model, for this clip.
    static DetailPreviewPanel make(const VelmoraItem& item, ClipboardPopupViewModel& viewModel);

    static ContentKind contentKind(const VelmoraItem& item, std::string_view content);
    ContentOutcome contentOutcome() const;
    static std::optional<EditLine> editLine(const VelmoraItem& item);

    static BoundedCount wordCount(std::string_view text, std::optional<std::size_t> limit = std::nullopt);
    static BoundedCount lineCount(std::string_view text, std::optional<std::size_t> limit = std::nullopt);

    // The text re-indented when it parses as a JSON object or array; unchanged otherwise.
    static std::string prettyPrintJSON(const std::string& text);

    // The existing files behind a file clip: the payload's file list when it has
    // one, else one path or file URL per line of the text. `home` is what a
    // leading "~" stands for.
    static std::vector<std::string> resolveFileTargets(const std::string& content,
                                                       const std::optional<ClipboardData>& clipboardData,
                                                       const std::filesystem::path& home);
};

} // namespace velmora

#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/DetailPaneContent.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct PopupPanes;

// The detail pane's inputs for the selected clip: a snapshot of the popup's
// panes taken at each render, with callbacks that hold the panes weakly. The pane's widgets draw from it and act only through it. While the
// screen is observed the content is redacted and every action that would
// reach the clip's content, files or origin is absent. What it reads off the
// clip alone it has from DetailPaneContent.
struct DetailPreviewPanel : DetailPaneContent {
    // What the content area shows.
    enum class ContentOutcome { masked, typed, screenObscured };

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

    // Every input from the popup's panes, for this clip.
    static DetailPreviewPanel make(const VelmoraItem& item, const PopupPanes& panes);

    ContentOutcome contentOutcome() const;
};

} // namespace velmora

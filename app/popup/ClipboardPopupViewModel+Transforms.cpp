/*
 * Runs a text transform on a clip, puts the result on the clipboard and asks the popup to paste
 * it. Most transforms finish at once on the clip's text; turning an HTML clip into Markdown first
 * waits for the stored payload in a task.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/intelligence/transforms/TextTransformConverters.hpp"
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"

namespace velmora {

void ClipboardPopupViewModel::deliverTransformResult(const std::string& text, const VelmoraItem& item) {
    // The secret flag is judged on the source clip, since transformed text may no longer look like
    // a secret. The copy comes before the paste request, which relies on it.
    manager_.copyToClipboard(text, ClipboardManager::detectedSecretReason(item).has_value());
    requestPopupPaste();
}

void ClipboardPopupViewModel::performTransform(QuickAction::TextTransform transform, const VelmoraItem& item) {
    // An HTML clip is converted from its stored HTML source, not from its plain-text rendering.
    if (transform != QuickAction::TextTransform::convertToMarkdown || !item.contentTypes.contains(ClipboardContentType::html)) {
        if (const std::optional<std::string> result = TextTransformService::apply(transform, item.content)) {
            deliverTransformResult(*result, item);
        }
        return;
    }
    spawn(main_, convertHTMLClipToMarkdown(item, alive_));
}

// The item is taken by value because the task can outlast the caller's reference.
Task<void> ClipboardPopupViewModel::convertHTMLClipToMarkdown(VelmoraItem item, std::weak_ptr<bool> alive) {
    if (const auto held = alive.lock(); !held || !*held) co_return;
    // A payload that cannot be read falls back to the clip's own text.
    auto reading = readPayloadForAction(item.id, "convert its HTML");
    const std::optional<ClipboardData> payload = co_await std::move(reading);
    // The model may have gone during the wait, so the flag is checked again before any member is
    // touched.
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (payload && payload->html) {
        if (const std::optional<std::string> decoded = TextTransformConverters::decodeHTML(*payload->html)) {
            if (const std::optional<std::string> markdown = TextTransformHTMLConverter::convert(*decoded)) {
                deliverTransformResult(*markdown, item);
                co_return;
            }
        }
    }
    if (TextTransformConverters::looksLikeHTML(item.content)) {
        const std::optional<std::string> markdown = TextTransformHTMLConverter::convert(item.content);
        // A conversion that changes nothing counts as none, so the clip is not pasted back as it
        // was.
        if (markdown && *markdown != item.content) {
            deliverTransformResult(*markdown, item);
            co_return;
        }
    }
    if (!payload) showConfirmation("Couldn’t read that clip", "", "exclamationmark.triangle", true);
}

} // namespace velmora

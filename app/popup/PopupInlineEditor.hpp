#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class PopupEditSaveSteps;
class PopupHistory;
struct PopupSeams;

// The popup's open inline edit (a clip's text or note, or a new snippet's
// draft) and its saving: the draft written back to the history or created as
// a snippet, an edit whose clip changed elsewhere kept open with the new text
// as its base, a failed write kept open with the reason the editor shows, and
// text copied from the editor concealed when the edit may hold a secret. It
// ends the edit, pastes and shows banners through the edit session connected to it.
class PopupInlineEditor {
public:
    // A writing draft's events are counted through the seams' usage record.
    PopupInlineEditor(PopupHistory& manager, const PopupSeams& seams);
    ~PopupInlineEditor();

    // Until the token goes, the edit session takes the steps that follow a save; with none
    // connected a save's steps are skipped (said once in the log) and no clip counts as revealed.
    [[nodiscard]] ObservationToken connectSession(PopupEditSaveSteps& session);
    PopupInlineEditor(const PopupInlineEditor&) = delete;
    PopupInlineEditor& operator=(const PopupInlineEditor&) = delete;

    // The open inline edit; written back whole after each change.
    OwnedPublished<std::optional<PopupInlineEdit>, PopupInlineEditor> openEdit{std::nullopt};

    // Opens this edit in place of any open one.
    void open(PopupInlineEdit edit);
    // Writes back a changed copy of the open edit; false (nothing written) when
    // no edit is open or the open one is another clip's or draft's.
    bool revise(PopupInlineEdit edit);
    // Closes the open edit; its draft is gone.
    void close();

    // The loaded clip of the open edit; none without an edit or when the clip is gone.
    std::optional<VelmoraItem> item() const;
    // Whether an edit is open on a clip the history holds: item() without its copy.
    bool holdsItem() const;
    // The open edit may hold a secret and its clip has not been revealed.
    bool isConcealed() const;
    // Saves the open edit, pasting afterwards when asked (never for a note).
    // True when the edit ended with the clip saved or with nothing to save.
    Task<bool> save(bool thenPaste);
    // Copies text from the editor, concealed when the edit may hold a secret.
    void copyFrom(const std::string& text);
    // "new-snippet." and a fresh identifier.
    static std::string makeNewSnippetDraftID();
    // What the editor says when a save failed; "snippet" or "clip" where it names the clip.
    static std::string failureMessage(const std::exception& error, bool isSnippet);

private:
    // The open edit's clip where the history holds it; null without an edit or when it is gone.
    const VelmoraItem* heldItem() const;
    // Writes a new-snippet edit as a snippet; a failure becomes the edit's problem.
    Task<bool> saveNewSnippetDraft(PopupInlineEdit edit, bool thenPaste);
    // Writes a new-snippet edit's draft as a snippet; errors reach the caller.
    Task<VelmoraItem> createSnippet(PopupInlineEdit edit);

    // The steps that follow a save, through the session connected; a stand-in while none is.
    PopupEditSaveSteps& session() const;

    PopupHistory& history_;
    const PopupSeams& seams_;
    std::unique_ptr<PopupEditSaveSteps> unconnected_;
    std::shared_ptr<PopupEditSaveSteps*> session_ = std::make_shared<PopupEditSaveSteps*>(nullptr);
    const Logger logger_{"PopupInlineEditor"};
    // Lets a save that finishes later find out whether the editor still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora

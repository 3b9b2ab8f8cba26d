#pragma once

#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class DesignLabel;
class PaneEditNoticeView;
class PaneEditorText;
class PaneScreenObscuredNotice;

// The inline editor of a clip's text, a clip's note or a new snippet, with
// its notices and buttons. It shows the face PaneEditSectionModel works out and acts only
// through the edit actions. Its widgets, the editor above all, are kept across re-presents:
// the editor's text and caret stay as they are while the draft equals what it shows.
class PaneEditSectionView : public QWidget {
    Q_OBJECT
public:
    explicit PaneEditSectionView(QWidget* parent = nullptr);
    // Re-reads the open edit; called at every render.
    void present(const PopupInlineEdit& edit, const PaneEditActions& actions, bool isScreenObscured);

    const PaneEditSectionFace& face() const { return face_; }
    PaneEditorText* editor() const { return editor_; }
    // Calls the edit action behind `button`.
    void trigger(const PaneEditButton& button);

private:
    QWidget* buildDiscardQuestion();
    QWidget* buildConcealedNotice();
    void rebuildAIHeader(const PaneAIWritingHeader& header);
    void rebuildButtons(QHBoxLayout* row, const std::vector<PaneEditButton>& buttons, bool trailing);

    PaneEditActions actions_;
    PaneEditSectionFace face_;
    bool presented_ = false;
    std::optional<PaneAIWritingHeader> shownAIHeader_;
    std::vector<PaneEditButton> shownEditButtons_;
    std::vector<PaneEditButton> shownNoticeButtons_;

    QVBoxLayout* layout_ = nullptr;
    QWidget* discardBox_ = nullptr;
    QHBoxLayout* discardRow_ = nullptr;
    PaneScreenObscuredNotice* obscured_ = nullptr;
    QWidget* concealedBox_ = nullptr;
    QHBoxLayout* revealRow_ = nullptr;
    PaneEditNoticeView* heading_ = nullptr;
    PaneEditNoticeView* pasteNotice_ = nullptr;
    QWidget* aiBox_ = nullptr;
    QWidget* editorFrame_ = nullptr;
    PaneEditorText* editor_ = nullptr;
    QWidget* filler_ = nullptr;
    PaneEditNoticeView* problem_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
};

} // namespace velmora

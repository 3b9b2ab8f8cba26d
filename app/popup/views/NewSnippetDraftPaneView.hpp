#pragma once

#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <QWidget>

namespace velmora {

class DesignLabel;
class PaneEditSectionView;

// The pane beside the list in which a new snippet is written or an AI draft reviewed: a
// heading that names the draft, then the edit section, on the content layer's glass.
class NewSnippetDraftPaneView : public QWidget {
    Q_OBJECT
public:
    explicit NewSnippetDraftPaneView(QWidget* parent = nullptr);
    void present(const PopupInlineEdit& edit, const PaneEditActions& actions, bool isScreenObscured);

    const NewSnippetDraftHeading& heading() const { return heading_; }
    PaneEditSectionView* editSection() const { return section_; }
    // The pane's Escape action (assistive technologies): the same as Cancel.
    void performEscapeAction();

private:
    class HeadingBadge;

    NewSnippetDraftHeading heading_;
    PaneEditActions actions_;
    QWidget* headingRow_ = nullptr;
    HeadingBadge* badge_ = nullptr;
    DesignLabel* title_ = nullptr;
    PaneEditSectionView* section_ = nullptr;
};

} // namespace velmora

#pragma once

#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"

#include <QWidget>

namespace velmora {

// The pane beside the list in which a new snippet is written or an AI draft reviewed.
class NewSnippetDraftPaneView : public QWidget {
    Q_OBJECT
public:
    explicit NewSnippetDraftPaneView(QWidget* parent = nullptr);
    void present(const PopupInlineEdit& edit, const PaneEditActions& actions, bool isScreenObscured);
};

} // namespace velmora

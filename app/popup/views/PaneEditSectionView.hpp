#pragma once

#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneEditActions.hpp"

#include <QWidget>

namespace velmora {

// The inline editor of a clip's text, a clip's note or a new snippet, with
// its notices and buttons.
class PaneEditSectionView : public QWidget {
    Q_OBJECT
public:
    explicit PaneEditSectionView(QWidget* parent = nullptr);
    // Re-reads the open edit; called at every render.
    void present(const PopupInlineEdit& edit, const PaneEditActions& actions, bool isScreenObscured);
};

} // namespace velmora

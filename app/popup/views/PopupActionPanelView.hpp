#pragma once

#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/menus/PopupActionPanel.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QAbstractButton;
class QVariantAnimation;

namespace velmora {

class PopupActionListModel;

// The keyboard action panel over the popup: a dimming scrim and, along the
// bottom edge, a sheet with its header (the title, the key hints and the
// back button), the list of the clip's actions (or the text saying that
// nothing matches) and the filter bar with what was typed. Pure
// presentation: each new state from the view model replaces what it shows;
// only the list's scroll position is kept. The pointer reports hover and
// clicks through the callbacks, the keyboard goes to the popup's key
// handling. Points are in this view's coordinates.
class PopupActionPanelView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Already filtered, in palette order.
        std::vector<PopupItemAction> actions;
        // May lie outside the list: then no row is lit.
        int selectedIndex = 0;
        bool selectionCameFromKeyboard = true;
        // As typed.
        std::string filter;
    };
    struct Callbacks {
        std::function<void(int, PopupPoint)> onHoverRow;
        std::function<void(const PopupItemAction&)> onRun;
        std::function<void()> onClose;
    };

    explicit PopupActionPanelView(QWidget* parent = nullptr);
    ~PopupActionPanelView() override;

    void setContent(Inputs inputs, Callbacks callbacks);
    // The sheet comes in from the bottom edge while it fades in; with
    // reduced motion it only fades.
    void playAppearance(bool reduceMotion);
    bool isAppearing() const { return appearance_ != nullptr; }

    QListView* list() const { return list_; }
    QWidget* sheet() const { return sheet_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* filterText() const { return filterText_; }
    QLabel* countText() const { return count_; }
    QAbstractButton* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFilterBar();
    void placeSheet();
    void fitList();
    void restyle();

    QVariantAnimation* appearance_ = nullptr;
    // How far below its place the sheet is while it comes in.
    int sheetOffset_ = 0;
    Inputs inputs_;
    Callbacks callbacks_;
    QWidget* sheet_ = nullptr;
    QListView* list_ = nullptr;
    PopupActionListModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* filterIcon_ = nullptr;
    QLabel* filterText_ = nullptr;
    QLabel* count_ = nullptr;
    QAbstractButton* back_ = nullptr;
};

} // namespace velmora

#pragma once

#include "app/popup/views/PopupKeyboardGate.hpp"
#include "app/popup/window/PopupKeyboardOwnership.hpp"
#include "app/popup/window/PopupPanelGeometry.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace velmora {

struct PopupPanes;
class Executor;
class FocusArbiter;
class PaneWidthKeeper;
class UserDefaults;

// The one window the popup lives in: a frameless, stay-on-top tool window with a
// translucent background (the content draws the rounded shell), created once and only
// shown and hidden, so the popup's widgets survive between presentations. It takes the
// keyboard when shown and gates every change of keyboard holder inside it.
//
// The geometry rules work in y-up global coordinates (PopupPanelGeometry); the panel
// converts its Qt frames once, through frameYUp / setFrameYUp and screensYUp.
class ClipboardPopupPanel : public QWidget, public PopupKeyboardGate {
    Q_OBJECT
public:
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;
    using ScreenGeometry = WindowPositioner::ScreenGeometry;

    // The popup's name to assistive technologies; the panel has no window title.
    static constexpr const char* accessibilityTitle = "Clipboard History";

    explicit ClipboardPopupPanel(Executor& main, QWidget* parent = nullptr);
    ~ClipboardPopupPanel() override;

    // The popup's content fills the panel.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }

    // --- frame memory ----------------------------------------------------------------------------

    // Narrows a frame remembered from an old default once, restores the frame remembered under
    // `name` and remembers the panel's frame there from now on. False for a name that cannot
    // name a frame (empty): the panel then does not remember its frame.
    bool enableFrameMemory(const std::string& name, UserDefaults& defaults);
    // Writes the frame now (it is otherwise written shortly after the panel moved or resized).
    void saveFrameNow();

    // --- geometry (y-up) ---------------------------------------------------------------------

    Rect frameYUp() const;
    void setFrameYUp(const Rect& frame);
    static std::vector<ScreenGeometry> screensYUp();

    // Moves the panel back inside a screen's visible area, preferring the screen under
    // `pointer` (y-up). The size never changes.
    void keepOnScreen(std::optional<Point> pointer = std::nullopt);

    PopupPanelGeometry& closedGeometry() { return geometry_; }
    const PopupPanelGeometry& closedGeometry() const { return geometry_; }
    void noteUserDragged() { geometry_.noteUserDragged(); }
    void clearSavedOriginBeforeDetailPane() { geometry_.clearSavedOriginBeforeDetailPane(); }
    // The user resized the panel (a size step, or a drag the compositor carries out where only it
    // may resize windows): from now until the panel hides, its size is the user's and is saved.
    void noteUserResize() { userResizedThisShowing_ = true; }

    // --- size steps ---------------------------------------------------------------------------

    // One size step on the visible popup panel, if there is one on a screen.
    static void resizePopup(bool growing);
    // One size step on this panel within `visibleFrame` (y-up), at once. Closing the detail
    // pane then keeps the new frame rather than an origin remembered before.
    void resizeOneStep(bool growing, const Rect& visibleFrame);
    // After the shell placed `panel` for a presentation at `anchor`: keeps the origin a closed
    // popup would take in step with it. Does nothing for any other widget.
    static void updateClosedAnchorOriginOnPresentation(QWidget* panel, Point anchor, bool anchorIsExplicit,
                                                       const std::vector<ScreenGeometry>& screens);

    // --- the detail pane's width ----------------------------------------------------------------

    // The pane opens or closes: the panel's minimum width grows by the pane's width while it is
    // shown, and closing it gives back exactly the width opening it added.
    void setDetailVisible(bool visible);
    bool isDetailVisible() const { return detailVisible_; }
    PaneWidthKeeper& widthKeeper() { return *keeper_; }

    // --- keyboard ownership -----------------------------------------------------------------------

    // Gives `responder` (nullptr: nobody) the keyboard when the panel's rules allow it; returns
    // whether it now holds it.
    bool makeFirstResponder(QWidget* responder);
    // Whether the keyboard may move from `from` to `to` now (used for changes Qt makes itself).
    bool allowsKeyboardChange(QWidget* from, QWidget* to) override;
    // The widget holding the panel's keyboard, or nullptr.
    QWidget* firstResponder() const;

    bool isSearchFieldSessionHoldActive() const;
    void holdSearchFieldOnSessionOpen(double duration);
    void focusSearchFieldOnKeyboardSessionOpen(const PopupPanes* panes, bool onlyWhileHoldActive);

    template <typename Body>
    auto withIntentionalSearchKeyboardTakeover(Body&& body) -> decltype(body()) {
        return keyboard_.withIntentionalSearchKeyboardTakeover(std::forward<Body>(body));
    }

    void setReturnKeyboardHome(std::function<void()> home) { keyboard_.returnKeyboardHome = std::move(home); }
    const std::function<void()>& returnKeyboardHome() const { return keyboard_.returnKeyboardHome; }

    // A view that keeps the search field back while it is open (the inline editor) claims the
    // keyboard; the claim ends when its owner releases it or is destroyed.
    void claimKeyboard(QObject* owner, std::function<bool()> take);
    void releaseKeyboardClaim(QObject* owner);
    const std::function<bool()>& keyboardClaimant() const { return keyboard_.keyboardClaimant(); }

    // When nobody holds the keyboard, the search field gets it on the next turn of the event loop.
    void sendUnclaimedKeyboardHome() override;

    FocusArbiter& focusArbiter() { return *arbiter_; }
    PopupKeyboardOwnership& keyboardOwnership() { return keyboard_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class KeeperWindow;

    void scheduleFrameSave();
    void applyDetailMinimumWidth();

    QWidget* content_ = nullptr;
    PopupPanelGeometry geometry_;
    PopupKeyboardOwnership keyboard_;
    FocusArbiter* arbiter_ = nullptr;
    QPointer<QObject> claimOwner_;
    std::unique_ptr<KeeperWindow> keeperWindow_;
    std::unique_ptr<PaneWidthKeeper> keeper_;
    bool detailVisible_ = false;
    bool keepingOnScreen_ = false;
    bool userResizedThisShowing_ = false;

    UserDefaults* frameDefaults_ = nullptr;
    std::string frameName_;
    QTimer* frameSaveTimer_ = nullptr;
};

} // namespace velmora

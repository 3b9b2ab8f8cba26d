#pragma once

#include "app/popup/hover/PopupHoverSidePanelHost.hpp"
#include "app/popup/views/HoverCardParts.hpp"
#include "app/popup/views/HoverSideCardView.hpp"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace velmora {


// The borderless window beside the popup that shows the hover card. It never
// takes the keyboard or activates the application, stays above the popup,
// and tells when the pointer enters or leaves it. One per popup; the card's
// controller fills, moves, shows and hides it.
class PopupHoverSidePanel final : public QWidget, public PopupHoverSidePanelHost {
    Q_OBJECT
public:
    // `popupWindow` is the popup's window: the card's placement follows its
    // frame and screen, and the card's colours follow its scheme.
    explicit PopupHoverSidePanel(QWidget* popupWindow);
    ~PopupHoverSidePanel() override;

    std::optional<PopupRect> parentFrame() const override;
    PopupRect visibleFrame() const override;
    PopupSize measure(const PopupHoverCardRequest& request) override;
    void install(const PopupHoverCardRequest& request) override;
    void setFrame(const PopupRect& frame) override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool isAttachedToParent() const override { return attached_; }
    void attachAndShow() override;
    void detachAndHide() override;
    void close() override;

    // The colours the card is drawn in: the popup's scheme unless set here.
    void setColorScheme(std::optional<ColorScheme> scheme) { scheme_ = scheme; }
    PopupHoverSideCardView* card() const { return card_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverCardColors colors() const;

    QPointer<QWidget> popup_;
    QPointer<PopupHoverSideCardView> card_;
    std::optional<ColorScheme> scheme_;
    bool attached_ = false;
};

} // namespace velmora

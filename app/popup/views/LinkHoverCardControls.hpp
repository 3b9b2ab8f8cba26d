#pragma once

#include "app/popup/hover/LinkHoverCardActions.hpp"
#include "app/popup/linkpreview/LinkHoverCardModel.hpp"
#include "app/popup/views/HoverCardParts.hpp"

#include <QAbstractButton>

namespace velmora {

// The link card's full address: a link symbol and the address on at most
// three lines, shortened in the middle. Clicking it opens the address.
class LinkHoverCardAddressLink final : public QAbstractButton {
public:
    LinkHoverCardAddressLink(const LinkHoverCardModel& card, const LinkHoverCardActions& actions,
                             const HoverCardColors& colors, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HoverCardText* text_;
    HoverCardColors colors_;
};

// Offers to load the page's title and description ("Load details"), says
// that none were found, or shows nothing; null for nothing.
namespace LinkHoverCardDetailsOffer {
QWidget* make(const LinkHoverCardModel& card, const LinkHoverCardActions& actions, const HoverCardColors& colors,
              QWidget* parent);
} // namespace LinkHoverCardDetailsOffer

} // namespace velmora

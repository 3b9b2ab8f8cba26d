#pragma once

#include "app/popup/hover/LinkHoverCardActions.hpp"
#include "app/popup/views/HoverCardParts.hpp"

#include <QPushButton>

namespace velmora {

// A small bordered button of the hover card: a symbol and a label. It acts
// on the first click and never takes the keyboard.
class HoverCardButton final : public QPushButton {
public:
    HoverCardButton(const QString& label, const QString& symbol, const HoverCardColors& colors,
                    QWidget* parent = nullptr);
};

// The details section (when and where the clip was copied, an image's pixel
// size, how often it was pasted, its note) and the action bar (up to two of
// the clip's actions and "Details") under every kind of card.
namespace HoverCardDetails {
QWidget* section(const HoverCardMetadata& metadata, const HoverCardColors& colors, QWidget* parent);
QWidget* actionBar(const HoverCardMetadata& metadata, const std::string& itemID, const LinkHoverCardActions& actions,
                   const HoverCardColors& colors, QWidget* parent);
} // namespace HoverCardDetails

} // namespace velmora

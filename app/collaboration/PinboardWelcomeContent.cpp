/*
 * Fills in the fixed texts, symbols and buttons of the welcome view; each button carries the sheet
 * it opens.
 */
#include "app/collaboration/PinboardWelcomeContent.hpp"

namespace velmora {

PinboardWelcomeContent PinboardWelcomeContent::make() {
    PinboardWelcomeContent content;
    content.symbol = "folder.badge.person.crop";
    content.title = "Welcome to Shared Pinboards";
    content.subtitle = "Collaborate securely with end-to-end encryption";
    content.prompt = "Get started by creating your first shared pinboard or joining an existing one.";
    // The array type fixes the count at two: a third button would not compile, and leaving one out
    // would yield a Button with no title that opens createPinboard by default.
    content.buttons = {Button{"Create Pinboard", "plus.rectangle.on.folder", PinboardBrowserSheet::createPinboard, true},
                       Button{"Join Pinboard", "person.badge.plus", PinboardBrowserSheet::joinPinboard, false}};
    content.highlights = {
        FeatureHighlight{"lock.shield", "End-to-End Encrypted", "Your data is encrypted before it leaves your device"},
        FeatureHighlight{"person.3", "Team Collaboration", "Share and organize content with your team"},
        FeatureHighlight{"icloud.and.arrow.up", "Real-time Sync", "Changes sync instantly across all devices"}};
    return content;
}

} // namespace velmora

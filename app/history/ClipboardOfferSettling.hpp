#pragma once

#include <functional>

namespace velmora {

// Whether what this program last put on the clipboard can be given in full: a picture offered
// before its payload was read has settled once that read has ended, with its bytes or with none
// after all; anything else settles as it is written. What is told of a copy (that it was copied)
// waits for it. Main executor only.
class ClipboardOfferSettling {
public:
    virtual ~ClipboardOfferSettling() = default;
    // Runs `tell` once the offer standing now has settled, with whether it can give what it offered
    // (false: the clipboard was emptied and the user told why); at once, before returning, for an
    // offer settled already. Never runs when the offer's writer goes first (the program quits).
    virtual void whenOfferSettles(std::function<void(bool given)> tell) = 0;
};

} // namespace velmora

#pragma once

namespace velmora {

// The running sync's part in a fresh pairing: a pass at once, so that the new link comes up now.
class FreshPairingPass {
public:
    virtual ~FreshPairingPass() = default;
    virtual void notePeerPaired() = 0;
};

} // namespace velmora

/*
 * Wraps another sync engine and turns its finished pass into an error when the link had no peer
 * both before and after it. The engine runs in either case, and its own exceptions pass through
 * untouched.
 */
#include "app/sync/MultipeerReachedPass.hpp"

#include <utility>

namespace velmora {

std::string MultipeerNoPeerReachedError::refusedText(const std::vector<std::string>& peers) {
    std::string names;
    for (std::size_t index = 0; index < peers.size(); ++index) {
        // The last name is joined with "and", the earlier ones with commas: three peers read “A”,
        // “B” and “C”. The list must not be empty, or the sentence has no subject.
        if (index > 0) names += index + 1 == peers.size() ? " and " : ", ";
        names += "\u201C" + peers[index] + "\u201D";
    }
    const bool one = peers.size() == 1;
    return names + (one ? " has" : " have") + " forgotten " + (one ? "its pairing" : "their pairings") +
           " with this computer and no longer " + (one ? "syncs" : "sync") +
           " with it. Pair again in Settings to sync.";
}

MultipeerReachedPass::MultipeerReachedPass(std::unique_ptr<SyncRunning> engine, PeersReached peersReached,
                                           WhyUnreached whyUnreached)
    : engine_(std::move(engine)), peersReached_(std::move(peersReached)), whyUnreached_(std::move(whyUnreached)) {
    if (!engine_ || !peersReached_) throw std::invalid_argument("MultipeerReachedPass needs its engine and link");
}

Task<SyncOutcome> MultipeerReachedPass::sync() {
    const bool reachedAtStart = peersReached_();
    auto pass = engine_->sync();
    SyncOutcome outcome = co_await std::move(pass);
    // A peer seen at either moment is enough; the link is asked again only if the first answer was
    // no.
    if (!reachedAtStart && !peersReached_()) {
        if (whyUnreached_) {
            if (auto why = whyUnreached_()) throw MultipeerNoPeerReachedError(*why);
        }
        throw MultipeerNoPeerReachedError();
    }
    co_return outcome;
}

} // namespace velmora

/*
 * Asks the link before and after awaiting the engine, and turns the engine's outcome into an error
 * when both answers are no.
 */
#include "app/sync/peer/MultipeerReachedPass.hpp"

#include <utility>

namespace velmora {

MultipeerReachedPass::MultipeerReachedPass(std::unique_ptr<SyncRunning> engine, PeersReached peersReached)
    : engine_(std::move(engine)), peersReached_(std::move(peersReached)) {
    if (!engine_ || !peersReached_) throw std::invalid_argument("MultipeerReachedPass needs its engine and link");
}

Task<SyncOutcome> MultipeerReachedPass::sync() {
    const bool reachedAtStart = peersReached_();
    auto pass = engine_->sync();
    SyncOutcome outcome = co_await std::move(pass);
    // The second question is put only when the first answer was no.
    if (!reachedAtStart && !peersReached_()) throw MultipeerNoPeerReachedError();
    co_return outcome;
}

} // namespace velmora

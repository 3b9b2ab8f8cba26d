/*
 * Turns the kernel's route changes into a single yes or no and tells the handlers when it flips.
 * The first watch() opens the channel and reads the table; from then on a readable descriptor
 * leads to takeChanges(), the settle delay, a new read and perhaps a report. If the channel fails,
 * watching ends for good and the answer becomes yes. All of it runs on the main thread, so the
 * state needs no lock.
 */
#include "app/sync/NetlinkNetworkReachability.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/net/RouteTable.hpp"

#include <system_error>
#include <vector>

namespace velmora {

namespace {

const Logger& reachabilityLogger() {
    static const Logger instance("NetlinkNetworkReachability");
    return instance;
}

} // namespace

NetlinkNetworkReachability::NetlinkNetworkReachability(Executor& main, WatchReadable watchReadable,
                                                       OpenChannel openChannel)
    : main_(main), watchReadable_(std::move(watchReadable)), openChannel_(std::move(openChannel)),
      settle_(main, settleDelay) {}

// Stops both sources of calls that capture this object. A stop already posted is covered by
// alive_, which expires with the object.
NetlinkNetworkReachability::~NetlinkNetworkReachability() {
    readable_.cancel();
    settle_.cancel();
}

void NetlinkNetworkReachability::startWatching() {
    if (started_) return;
    // Set before the attempt, so a failed start is not repeated by later watches; they are told
    // true.
    started_ = true;
    try {
        // Subscribed before the first read, so that no change falls between the two.
        channel_.emplace(openChannel_());
        satisfied_ = hasUsableNetworkPath(channel_->readTable());
    } catch (const std::exception& error) {
        channel_.reset();
        satisfied_ = true;
        reachabilityLogger().notice("The network's state cannot be read ({}); network changes are not watched",
                                    {pub(error.what())});
        return;
    }
    readable_ = watchReadable_(channel_->changesDescriptor(), [this] { onChangesReadable(); });
}

void NetlinkNetworkReachability::onChangesReadable() {
    if (!channel_) return;
    bool changed = false;
    try {
        changed = channel_->takeChanges();
    } catch (const std::system_error& error) {
        // Not from within the readable call, which the watch's token must not be dropped in.
        std::weak_ptr<bool> alive = alive_;
        // Copied, because the exception is gone by the time the posted task runs.
        const std::string reason = error.what();
        main_.post([this, alive, reason] {
            if (alive.lock()) stopWatching(reason.c_str());
        });
        return;
    }
    if (changed) settle_.call([this] { readAgain(); });
}

void NetlinkNetworkReachability::readAgain() {
    if (!channel_) return;
    bool satisfied = satisfied_;
    try {
        satisfied = hasUsableNetworkPath(channel_->readTable());
    } catch (const std::exception& error) {
        reachabilityLogger().notice("The network's state could not be read again ({}); the last state stands",
                                    {pub(error.what())});
        return;
    }
    // A link that drops and returns within the settle delay ends here, and no handler hears of it.
    if (satisfied == satisfied_) return;
    satisfied_ = satisfied;
    report(satisfied);
}

void NetlinkNetworkReachability::stopWatching(const char* reason) {
    // Several failures may each have posted a stop before the first one ran; the later ones find
    // no channel and do nothing.
    if (!channel_) return;
    readable_.cancel();
    settle_.cancel();
    channel_.reset();
    reachabilityLogger().notice("The network's changes can no longer be read ({}); network changes are not watched",
                                {pub(reason)});
    // Handlers last told false now hear true, or they would wait for a change that can no longer
    // be seen.
    if (satisfied_) return;
    satisfied_ = true;
    report(true);
}

ObservationToken NetlinkNetworkReachability::watch(Handler handler) {
    startWatching();
    // Added before the post, which needs the new id to call this one handler and not the others.
    auto added = handlers_.add(std::move(handler));
    // The current state, reported from the event loop as every later change is.
    main_.post([call = handlers_.callerOf(added.id), satisfied = satisfied_] { call(satisfied); });
    return std::move(added.token);
}

void NetlinkNetworkReachability::report(bool satisfied) { handlers_.callAll(satisfied); }

} // namespace velmora

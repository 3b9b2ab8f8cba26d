#pragma once

#include "app/sync/NetworkReachability.hpp"
#include "platform/foundation/HandlerRegistry.hpp"
#include "platform/net/RouteNetlinkChannel.hpp"
#include "platform/runtime/Debouncer.hpp"
#include "platform/runtime/Executor.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// The network watch over the kernel's routing socket: a path is usable while
// the kernel has a default route or a global address on a link that is up
// (hasUsableNetworkPath), which the local network alone gives too, enough for
// syncing with nearby computers. The socket is opened and the table first read
// with the first watch, not with this object: nothing watches before the sync
// coordinator starts, after the launch has shown the history. After that each
// change message the kernel sends (a link, address or route of any family)
// reads the table again once the changes have settled for `settleDelay`, so that
// a burst (a connection coming up) is read and reported once; a handler hears
// of a change only when the answer differs from the last one.
//
// When the socket cannot be opened or first read, or fails later, that is said
// once in the log and the path is reported usable from then on, so that no pass
// is held back by a watch that cannot see. A table that cannot be read again
// keeps the last answer until the next change.
//
// Made, watched and destroyed on the main executor's thread, where handlers are
// called; a token may be dropped on any thread.
class NetlinkNetworkReachability final : public NetworkReachability {
public:
    using OpenChannel = std::function<RouteNetlinkChannel()>;
    // Calls `onReadable` on the main thread each time `descriptor` is readable,
    // until the token goes. The token is never dropped from within `onReadable`.
    using WatchReadable = std::function<ObservationToken(int descriptor, std::function<void()> onReadable)>;

    static constexpr std::chrono::milliseconds settleDelay{250};

    NetlinkNetworkReachability(Executor& main, WatchReadable watchReadable,
                               OpenChannel openChannel = &RouteNetlinkChannel::open);
    ~NetlinkNetworkReachability() override;
    NetlinkNetworkReachability(const NetlinkNetworkReachability&) = delete;
    NetlinkNetworkReachability& operator=(const NetlinkNetworkReachability&) = delete;

    ObservationToken watch(Handler handler) override;

    // The last answer; true while nothing is watched.
    bool currentlySatisfied() const { return satisfied_; }

private:
    void startWatching();
    void onChangesReadable();
    void readAgain();
    void stopWatching(const char* reason);
    void report(bool satisfied);

    Executor& main_;
    const WatchReadable watchReadable_;
    const OpenChannel openChannel_;
    HandlerRegistry<bool> handlers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool satisfied_ = true;
    std::optional<RouteNetlinkChannel> channel_;
    ObservationToken readable_;
    Debouncer settle_;
};

} // namespace velmora

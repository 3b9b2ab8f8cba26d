#include "platform/wayland/WaylandClipboardPasteboard.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/PasteboardChangeListener.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/pasteboard/X11ClipboardTargets.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/wayland/DataControlProtocol.hpp"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <unordered_set>
#include <thread>

namespace velmora {

namespace {

using wayland::DataControl;
using wayland::DataControlProtocol;

const Logger& waylandClipboardLogger() {
    static const Logger instance("WaylandClipboardPasteboard");
    return instance;
}

// How many transfers of our content to other clients may run at once, and how long one may make
// no progress (its reader reads nothing) before it is given up.
constexpr std::size_t maxServedTransfers = 64;
constexpr auto servedTransferStall = std::chrono::seconds(10);
// How often a broken connection to the compositor is tried again.
constexpr auto reconnectInterval = std::chrono::seconds(2);

// The globals a compositor offers that the clipboard needs: the first seat and the managers.
struct ClipboardGlobals {
    std::uint32_t seat = 0;
    std::uint32_t ext = 0;
    std::uint32_t extVersion = 0;
    std::uint32_t wlr = 0;
    std::uint32_t wlrVersion = 0;

    const DataControlProtocol* protocol() const {
        if (ext != 0) return &DataControlProtocol::ext();
        if (wlr != 0) return &DataControlProtocol::wlr();
        return nullptr;
    }
    std::uint32_t managerName() const { return ext != 0 ? ext : wlr; }
    std::uint32_t managerVersion() const { return ext != 0 ? extVersion : wlrVersion; }
};

void noteGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (data == nullptr) return;
    auto& globals = *static_cast<ClipboardGlobals*>(data);
    const std::string_view kind(interface);
    if (kind == wl_seat_interface.name && globals.seat == 0) {
        globals.seat = name;
    } else if (kind == DataControlProtocol::ext().managerName()) {
        globals.ext = name;
        globals.extVersion = version;
    } else if (kind == DataControlProtocol::wlr().managerName()) {
        globals.wlr = name;
        globals.wlrVersion = version;
    }
}

void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{noteGlobal, forgetGlobal};

void markDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener doneListener{markDone};

// Sends a sync request and reads and dispatches events until its answer comes, the connection
// breaks or `limit` passes. Never while another read on the display is prepared.
bool roundtripWithin(wl_display* display, std::chrono::milliseconds limit) {
    bool done = false;
    auto* callback = wl_display_sync(display);
    if (callback == nullptr) return false;
    wl_callback_add_listener(callback, &doneListener, &done);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool failed = false;
    while (!done && !failed) {
        if (wl_display_dispatch_pending(display) < 0) {
            failed = true;
            break;
        }
        if (done) break;
        if (wl_display_prepare_read(display) != 0) continue;
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            failed = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
        const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            if (wl_display_read_events(display) < 0) failed = true;
        } else {
            wl_display_cancel_read(display);
            if (ready < 0 && errno != EINTR) failed = true;
        }
    }
    // Destroyed before its answer, the callback's late answer is dropped by libwayland, so `done`
    // is never written once this returns.
    wl_callback_destroy(callback);
    return done;
}

ClipboardGlobals readGlobals(wl_display* display, wl_registry*& registry, std::chrono::milliseconds limit) {
    ClipboardGlobals globals;
    registry = wl_display_get_registry(display);
    if (registry == nullptr) return globals;
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (!roundtripWithin(display, limit)) globals = {};
    // The listener's data is this function's local: no further global may reach it.
    wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(registry), nullptr);
    return globals;
}

std::string displayDescription(const char* displayName) {
    if (displayName != nullptr) return displayName;
    if (const char* fromEnvironment = std::getenv("WAYLAND_DISPLAY"); fromEnvironment != nullptr) return fromEnvironment;
    return "wayland-0";
}

// A file descriptor closed when it goes out of scope.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// How a read of another client's data ended.
// `stopped`: the reads were stopped (the program quits) before it was read whole.
enum class PipeReadEnd { complete, tooLarge, timedOut, abandoned, failed, stopped };

struct PipeRead {
    PipeReadEnd end = PipeReadEnd::failed;
    Bytes bytes;
};

// Everything a pipe gives until its writer closes it. Given up when a chunk does not come within
// `limits.readTimeout`, when the whole read takes longer than `limits.readDeadline` (and
// `limits.readDeadlinePer4MiB` for each 4 MiB come so far) allows, when the data would exceed
// `limits.maxReadBytes`, or when `changed` (the selection's own pipe, closed by the connection when
// the selection changes) says the selection has changed, or `stop` (readable once the reads are
// stopped) turns readable. An image's owner may take seconds to
// encode it before it sends anything: its first byte is waited for up to
// `limits.imageFirstByteTimeout`, and its whole read is timed from that byte.
PipeRead readWholePipe(int fd, int changed, int stop, const WaylandClipboardPasteboard::Options& limits, bool image) {
    OwnedDescriptor pipe(fd);
    OwnedDescriptor selectionChanged(changed);
    const auto requested = std::chrono::steady_clock::now();
    const auto firstByteWait = image ? std::max(limits.imageFirstByteTimeout, limits.readTimeout) : limits.readTimeout;
    // When the whole read's time starts: at the request, or at an image's first byte.
    auto timedFrom = requested;
    PipeRead result;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool awaitingImage = image && result.bytes.empty();
        std::chrono::milliseconds left{};
        if (awaitingImage) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(requested + firstByteWait - now);
        } else {
            const auto allowed = limits.readDeadline + limits.readDeadlinePer4MiB *
                                                           static_cast<long>(result.bytes.size() / (std::size_t{4} << 20));
            left = std::chrono::duration_cast<std::chrono::milliseconds>(timedFrom + allowed - now);
        }
        if (left.count() <= 0) {
            result.end = PipeReadEnd::timedOut;
            return result;
        }
        // A chunk may take `readTimeout`; an image's first byte, all the time it has left.
        const auto wait = awaitingImage ? left : std::min(left, limits.readTimeout);
        pollfd descriptors[3] = {{pipe.get(), POLLIN, 0}, {selectionChanged.get(), POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = poll(descriptors, 3, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return result;
        if ((descriptors[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            result.bytes = {};
            result.end = PipeReadEnd::stopped;
            return result;
        }
        if ((descriptors[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            result.end = PipeReadEnd::abandoned;
            return result;
        }
        if (ready == 0) {
            // No chunk in time; or the time ran out, which the next turn tells.
            if (wait < left) {
                result.end = PipeReadEnd::timedOut;
                return result;
            }
            continue;
        }
        const auto read = ::read(pipe.get(), buffer, sizeof buffer);
        if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (read < 0) return result;
        if (read == 0) {
            result.end = PipeReadEnd::complete;
            return result;
        }
        if (result.bytes.size() + static_cast<std::size_t>(read) > limits.maxReadBytes) {
            result.bytes = {};
            result.end = PipeReadEnd::tooLarge;
            return result;
        }
        if (awaitingImage) timedFrom = std::chrono::steady_clock::now();
        result.bytes.insert(result.bytes.end(), buffer, buffer + read);
    }
}

} // namespace

// The connection to the compositor and the thread that reads its events, counts selections and
// serves our own content. Every Wayland call is made on that thread; the other threads hand it
// commands and wait for their results.
class WaylandClipboardPasteboard::Connection {
public:
    using Content = std::shared_ptr<const std::vector<PasteboardFlavor>>;

    // The selection as a moment's look sees it: our own content, or the types another client offers.
    struct Selection {
        Content own;
        std::vector<std::string> offered;
        std::uint64_t generation = 0;
    };

    Connection(const char* displayName, std::chrono::milliseconds answerLimit)
        : answerLimit_(std::max(answerLimit, std::chrono::milliseconds(100))),
          displayDescription_(displayDescription(displayName)),
          displayName_(displayName != nullptr ? std::optional<std::string>(displayName) : std::nullopt) {
        display_ = wl_display_connect(displayName);
        if (display_ == nullptr) {
            throw WaylandClipboardUnavailableError("No Wayland compositor answers at \"" + displayDescription_ + "\"");
        }
        try {
            bind();
            if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
                throw WaylandClipboardUnavailableError("Cannot create the Wayland clipboard thread's wake pipe");
            }
            thread_ = std::thread([this] { loop(); });
        } catch (...) {
            release();
            throw;
        }
    }

    ~Connection() {
        run([this] { stopping_ = true; });
        thread_.join();
        // A form still being made is waited for; the reader it was for is let go.
        for (auto& maker : makers_) maker.thread.join();
        {
            MutexLock lock(commandMutex_);
            for (auto& command : commands_) command();
            commands_.clear();
        }
        release();
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::string protocolName() const { return protocol_->managerName(); }

    void setChangeListener(std::function<void()> listener) { changeListener_.set(std::move(listener)); }

    std::int64_t sync() {
        return run([this] {
            roundtrip();
            return count_;
        });
    }

    std::int64_t waitForChangeAfter(std::int64_t count, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (const auto now = sync(); now > count) return now;
        MutexUniqueLock lock(countMutex_);
        lock.waitUntil(countChanged_, deadline, [this, count]() NO_THREAD_SAFETY_ANALYSIS {
            return publishedCount_ > count;
        });
        return publishedCount_;
    }

    Selection selection() {
        return run([this] {
            roundtrip();
            Selection selection;
            selection.generation = generation_;
            if (ownSource_ != nullptr) {
                selection.own = sources_.at(ownSource_)->content;
            } else if (current_ != nullptr) {
                selection.offered = currentMimes_;
            }
            return selection;
        });
    }

    // A pipe's read end that the selection's owner writes `mimeType` into, while the selection is
    // still the one `generation` names, and a descriptor that turns readable (hung up) once the
    // selection changes; both -1 otherwise.
    struct Receipt {
        int data = -1;
        int changed = -1;
    };
    Receipt receive(const std::string& mimeType, std::uint64_t generation) {
        return run([this, &mimeType, generation]() -> Receipt {
            if (broken_ || current_ == nullptr || generation != generation_) return {};
            if (changedPipe_[0] < 0 && pipe2(changedPipe_, O_CLOEXEC) != 0) return {};
            const int changed = fcntl(changedPipe_[0], F_DUPFD_CLOEXEC, 0);
            if (changed < 0) return {};
            int ends[2] = {-1, -1};
            if (pipe2(ends, O_CLOEXEC) != 0) {
                ::close(changed);
                return {};
            }
            // libwayland sends a copy of the write end; ours is closed so the reader sees the end.
            DataControl::receive(current_, mimeType.c_str(), ends[1]);
            ::close(ends[1]);
            if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
                lost();
                ::close(ends[0]);
                ::close(changed);
                return {};
            }
            return {ends[0], changed};
        });
    }

    // Sets the selection to `content` (none or empty: clears it); returns the new change count.
    std::int64_t take(Content content) {
        return run([this, &content] {
            // Count every selection made before ours first, so the count returned is the one a
            // later look reads while our content stands.
            roundtrip();
            if (broken_) {
                waylandClipboardLogger().error("Cannot set the clipboard: the Wayland compositor is gone");
                return count_;
            }
            wl_proxy* source = nullptr;
            if (content && !content->empty()) {
                source = DataControl::createDataSource(*protocol_, manager_);
                if (source == nullptr) {
                    waylandClipboardLogger().error("Cannot set the clipboard: the compositor refused a new source");
                    return count_;
                }
                auto state = std::make_unique<SourceState>(SourceState{this, content});
                DataControl::addSourceListener(source, &sourceListener, state.get());
                for (const auto& type : X11ClipboardTargets::targetsForContent(*content)) {
                    DataControl::offer(source, type.c_str());
                }
                sources_.emplace(source, std::move(state));
            }
            DataControl::setSelection(device_, source);
            ownSource_ = source;
            echoSource_ = source;
            expectingEcho_ = true;
            const auto written = bump();
            roundtrip();
            // A compositor that does not tell the setter of its own selection has said nothing by now.
            expectingEcho_ = false;
            return written;
        });
    }

    bool ownsNow() {
        return run([this] {
            roundtrip();
            return ownSource_ != nullptr;
        });
    }

    // Whether a compositor answers at `displayName` with a seat and a clipboard manager's protocol.
    static bool offersClipboardManager(const char* displayName, std::chrono::milliseconds limit) {
        wl_display* display = wl_display_connect(displayName);
        if (display == nullptr) return false;
        wl_registry* registry = nullptr;
        const auto globals = readGlobals(display, registry, limit);
        if (registry != nullptr) wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return globals.seat != 0 && globals.protocol() != nullptr;
    }

private:
    // An offer's MIME types as its owner announces them: each once, printable names only, and at
    // most so many known and so many other ones, however many the owner sends.
    struct OfferState {
        std::vector<std::string> mimes;
        std::unordered_set<std::string> seen;
        std::size_t known = 0;
        std::size_t others = 0;

        void add(const char* mimeType) {
            const std::string_view name(mimeType);
            if (!X11ClipboardTargets::isUsableTypeName(name)) return;
            auto& kept = X11ClipboardTargets::isKnownType(name) ? known : others;
            if (kept >= X11ClipboardTargets::maxTypes || seen.contains(std::string(name))) return;
            ++kept;
            seen.emplace(name);
            mimes.emplace_back(name);
        }
    };

    struct SourceState {
        Connection* connection;
        Content content;
    };

    // One answer to another client's request for our content, written as its reader takes it.
    struct Transfer {
        int fd;
        Content content;
        std::shared_ptr<const Bytes> data;
        std::size_t offset;
        std::chrono::steady_clock::time_point deadline;
    };

    static const wayland::DataControlDeviceListener deviceListener;
    static const wayland::DataControlSourceListener sourceListener;
    static const wayland::DataControlOfferListener offerListener;

    void bind() {
        const auto globals = readGlobals(display_, registry_, answerLimit_);
        if (wl_display_get_error(display_) != 0) {
            throw WaylandClipboardUnavailableError("The Wayland compositor at \"" + displayDescription_ +
                                                   "\" closed the connection");
        }
        protocol_ = globals.protocol();
        if (protocol_ == nullptr) {
            throw WaylandClipboardUnavailableError(
                "The Wayland compositor offers no clipboard manager's protocol (ext_data_control_manager_v1 or "
                "zwlr_data_control_manager_v1), so no program can watch its clipboard");
        }
        if (globals.seat == 0) {
            throw WaylandClipboardUnavailableError("The Wayland compositor has no seat, so it has no clipboard to watch");
        }
        seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, globals.seat, &wl_seat_interface, 1));
        const auto version = std::min<std::uint32_t>(globals.managerVersion(),
                                                     static_cast<std::uint32_t>(protocol_->manager.version));
        manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, globals.managerName(), &protocol_->manager, version));
        // Nothing else of the registry is needed: later globals (outputs coming and going) are not ours.
        wl_registry_destroy(registry_);
        registry_ = nullptr;
        if (seat_ == nullptr || manager_ == nullptr) {
            throw WaylandClipboardUnavailableError("Cannot bind the Wayland compositor's clipboard manager");
        }
        device_ = DataControl::getDataDevice(*protocol_, manager_, seat_);
        if (device_ == nullptr) {
            throw WaylandClipboardUnavailableError("Cannot bind the Wayland compositor's clipboard manager");
        }
        DataControl::addDeviceListener(device_, &deviceListener, this);
        // The first selection event tells what the clipboard holds now: the count starts from it.
        if (!roundtripWithin(display_, answerLimit_)) {
            throw WaylandClipboardUnavailableError("The Wayland compositor did not answer the clipboard manager's "
                                                   "first request");
        }
        ready_ = true;
        waylandClipboardLogger().info("Watching the Wayland clipboard through {}", {pub(protocol_->managerName())});
    }

    // Frees every object and the connection; the thread is not running.
    void release() {
        for (auto& transfer : transfers_) ::close(transfer.fd);
        transfers_.clear();
        if (current_ != nullptr) DataControl::destroyOffer(current_);
        current_ = nullptr;
        for (auto& [offer, state] : offers_) DataControl::destroyOffer(offer);
        offers_.clear();
        for (auto& [source, state] : sources_) DataControl::destroySource(source);
        sources_.clear();
        ownSource_ = nullptr;
        if (device_ != nullptr) DataControl::destroyDevice(device_);
        if (manager_ != nullptr) DataControl::destroyManager(manager_);
        if (seat_ != nullptr) wl_proxy_destroy(seat_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        device_ = manager_ = seat_ = nullptr;
        registry_ = nullptr;
        if (display_ != nullptr) {
            wl_display_flush(display_);
            wl_display_disconnect(display_);
            display_ = nullptr;
        }
        for (int& end : wake_) {
            if (end >= 0) ::close(end);
            end = -1;
        }
        endReadsOfSelection();
    }

    template <typename F>
    auto run(F work) -> decltype(work()) {
        using Result = decltype(work());
        std::packaged_task<Result()> task(std::move(work));
        auto result = task.get_future();
        {
            MutexLock lock(commandMutex_);
            commands_.emplace_back([&task] { task(); });
        }
        wake();
        return result.get();
    }

    // Runs `work` on the connection's thread without waiting for it.
    void post(std::function<void()> work) {
        {
            MutexLock lock(commandMutex_);
            commands_.push_back(std::move(work));
        }
        wake();
    }

    void wake() {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
    }

    void loop() {
        // A reader that closes its end before taking all of our content must not end the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (;;) {
            std::deque<std::function<void()>> commands;
            {
                MutexLock lock(commandMutex_);
                commands.swap(commands_);
            }
            for (auto& command : commands) command();
            if (stopping_) return;
            if (broken_) reconnect();

            bool reading = false;
            short displayEvents = POLLIN;
            if (!broken_) {
                while (!broken_ && wl_display_prepare_read(display_) != 0) {
                    if (wl_display_dispatch_pending(display_) < 0) lost();
                }
                if (!broken_) {
                    reading = true;
                    if (wl_display_flush(display_) < 0) {
                        if (errno == EAGAIN) {
                            displayEvents |= POLLOUT;
                        } else {
                            wl_display_cancel_read(display_);
                            reading = false;
                            lost();
                        }
                    }
                }
            }
            std::vector<pollfd> descriptors{{wake_[0], POLLIN, 0}};
            if (reading) descriptors.push_back({wl_display_get_fd(display_), displayEvents, 0});
            const std::size_t firstTransfer = descriptors.size();
            for (const auto& transfer : transfers_) descriptors.push_back({transfer.fd, POLLOUT, 0});
            // While the connection is broken, the loop wakes to try a new one.
            const int ready = poll(descriptors.data(), descriptors.size(), transfers_.empty() && !broken_ ? -1 : 1000);
            if (reading) {
                if (ready > 0 && (descriptors[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                    if (wl_display_read_events(display_) < 0) lost();
                } else {
                    wl_display_cancel_read(display_);
                }
                if (!broken_ && wl_display_dispatch_pending(display_) < 0) lost();
            }
            if ((descriptors[0].revents & POLLIN) != 0) {
                char buffer[64];
                while (::read(wake_[0], buffer, sizeof buffer) > 0) {
                }
            }
            serveTransfers(descriptors, firstTransfer);
        }
    }

    // A round trip on the thread, between its reads. False when the compositor did not answer.
    bool roundtrip() {
        if (broken_) return false;
        const bool answered = roundtripWithin(display_, answerLimit_);
        if (wl_display_get_error(display_) != 0) {
            lost();
        } else if (!answered) {
            waylandClipboardLogger().error("The Wayland compositor did not answer within {} ms",
                                           {pub(answerLimit_.count())});
        }
        return answered;
    }

    std::int64_t bump() {
        const auto count = ++count_;
        {
            MutexLock lock(countMutex_);
            publishedCount_ = count;
        }
        countChanged_.notify_all();
        return count;
    }

    // A new connection to the compositor, at most every few seconds while the old one is broken:
    // a compositor that dropped us (one whose buffer for us filled up, as a client offering many
    // thousands of types makes it) is watched again, and what its clipboard holds then counts as
    // a change. Nothing is said while it cannot be reached.
    void reconnect() {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextReconnect_) return;
        nextReconnect_ = now + reconnectInterval;
        dropDisplay();
        display_ = wl_display_connect(displayName_ ? displayName_->c_str() : nullptr);
        if (display_ == nullptr) return;
        try {
            ready_ = false;
            bind();
        } catch (const std::exception&) {
            dropDisplay();
            return;
        }
        broken_ = false;
        ++generation_;
        endReadsOfSelection();
        bump();
        changeListener_.notify();
    }

    // The offers and sources of this connection, the selection's among them, freed: the clipboard
    // reads as empty.
    void forgetOffersAndSources() {
        if (current_ != nullptr) DataControl::destroyOffer(current_);
        current_ = nullptr;
        currentMimes_.clear();
        for (auto& [offer, state] : offers_) DataControl::destroyOffer(offer);
        offers_.clear();
        for (auto& [source, state] : sources_) DataControl::destroySource(source);
        sources_.clear();
        ownSource_ = nullptr;
    }

    // Frees the connection's objects and closes it. A connection whose first round trip failed
    // may have announced offers (and a selection) meanwhile: they are proxies of this display, so
    // they go with it, before it is closed, and the clipboard reads as empty.
    void dropDisplay() {
        forgetOffersAndSources();
        if (device_ != nullptr) DataControl::destroyDevice(device_);
        if (manager_ != nullptr) DataControl::destroyManager(manager_);
        if (seat_ != nullptr) wl_proxy_destroy(seat_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        device_ = manager_ = seat_ = nullptr;
        registry_ = nullptr;
        if (display_ != nullptr) wl_display_disconnect(display_);
        display_ = nullptr;
    }

    // The connection broke (the compositor went away, dropped us, or ended the data device): said
    // once, and the clipboard reads as empty until a new connection is made.
    void lost() {
        if (broken_) return;
        broken_ = true;
        const int error = display_ != nullptr ? wl_display_get_error(display_) : 0;
        waylandClipboardLogger().error("Lost the Wayland compositor's clipboard ({}); the clipboard reads as empty "
                                       "until the compositor can be reached again",
                                       {pub(error != 0 ? std::strerror(error) : "its data device ended")});
        const bool hadContent = current_ != nullptr || ownSource_ != nullptr;
        forgetOffersAndSources();
        ++generation_;
        endReadsOfSelection();
        // The content went away with the compositor.
        if (hadContent) {
            bump();
            changeListener_.notify();
        }
    }

    void onDataOffer(wl_proxy* offer) {
        if (offer == nullptr) return;
        auto state = std::make_unique<OfferState>();
        DataControl::addOfferListener(offer, &offerListener, state.get());
        offers_.emplace(offer, std::move(state));
    }

    // Tells every read of the selection that stands that it has changed: the pipe they watch hangs up.
    void endReadsOfSelection() {
        for (int& end : changedPipe_) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }

    void onSelection(wl_proxy* offer) {
        endReadsOfSelection();
        if (current_ != nullptr) DataControl::destroyOffer(current_);
        current_ = nullptr;
        currentMimes_.clear();
        if (offer != nullptr) {
            current_ = offer;
            if (auto found = offers_.find(offer); found != offers_.end()) {
                currentMimes_ = std::move(found->second->mimes);
                offers_.erase(found);
            }
        }
        ++generation_;
        if (!ready_) return;
        if (expectingEcho_) {
            // The echo of our own set_selection: our source still stands (or we cleared and
            // nothing does). A source replaced before its echo came is cancelled by then.
            const bool ours = echoSource_ == nullptr ? offer == nullptr : ownSource_ == echoSource_;
            if (ours) {
                expectingEcho_ = false;
                return;
            }
        }
        bump();
        changeListener_.notify();
    }

    void onPrimarySelection(wl_proxy* offer) {
        // Only the clipboard is watched; the primary selection's offers are let go at once.
        if (offer == nullptr) return;
        offers_.erase(offer);
        DataControl::destroyOffer(offer);
    }

    void onSend(wl_proxy* source, const char* mimeType, int fd) {
        auto found = sources_.find(source);
        const PasteboardFlavor* flavor = nullptr;
        if (found != sources_.end()) flavor = X11ClipboardTargets::flavorForTarget(*found->second->content, mimeType);
        if (flavor == nullptr || (!flavor->promised && flavor->data.empty())) {
            ::close(fd);
            return;
        }
        if (transfers_.size() + makers_.size() >= maxServedTransfers) {
            waylandClipboardLogger().error("Refused a request for the clipboard: {} are already being served",
                                           {pub(transfers_.size() + makers_.size())});
            ::close(fd);
            return;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        const Content content = found->second->content;
        if (flavor->promised && !flavor->promised->settled()) return serveWhenMade(fd, content, flavor->promised);
        auto data = flavor->promised ? flavor->promised->get() : std::shared_ptr<const Bytes>(content, &flavor->data);
        startTransfer(fd, content, std::move(data));
    }

    void startTransfer(int fd, const Content& content, std::shared_ptr<const Bytes> data) {
        if (!data || data->empty()) {
            ::close(fd);
            return;
        }
        transfers_.push_back({fd, content, std::move(data), 0, std::chrono::steady_clock::now() + servedTransferStall});
    }

    // A form made only when asked for (a picture re-encoded) is made on a thread of its own; this
    // thread goes on serving and reading meanwhile, and sends the form once it is made.
    void serveWhenMade(int fd, const Content& content, std::shared_ptr<PromisedBytes> promised) {
        std::erase_if(makers_, [](Maker& maker) {
            if (!maker.done->load()) return false;
            maker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, fd, content, promised = std::move(promised), done]() mutable {
            auto data = promised->get();
            promised.reset();
            if (!data)
                waylandClipboardLogger().error("Could not make the clipboard's content in the form a program asked for");
            post([this, fd, content, data = std::move(data)] {
                if (stopping_) {
                    ::close(fd);
                    return;
                }
                startTransfer(fd, content, data);
            });
            done->store(true);
        });
        makers_.push_back({std::move(thread), std::move(done)});
    }

    void onCancelled(wl_proxy* source) {
        if (ownSource_ == source) ownSource_ = nullptr;
        sources_.erase(source);
        DataControl::destroySource(source);
    }

    void serveTransfers(const std::vector<pollfd>& descriptors, std::size_t firstTransfer) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<bool> finished(transfers_.size(), false);
        for (std::size_t i = 0; i < transfers_.size(); ++i) {
            auto& transfer = transfers_[i];
            const std::size_t slot = firstTransfer + i;
            const bool polled = slot < descriptors.size() && descriptors[slot].fd == transfer.fd;
            if (polled && descriptors[slot].revents != 0) {
                for (;;) {
                    const auto left = transfer.data->size() - transfer.offset;
                    if (left == 0) {
                        finished[i] = true;
                        break;
                    }
                    const auto written = ::write(transfer.fd, transfer.data->data() + transfer.offset, left);
                    if (written > 0) {
                        transfer.offset += static_cast<std::size_t>(written);
                        transfer.deadline = now + servedTransferStall;
                        continue;
                    }
                    if (written < 0 && errno == EINTR) continue;
                    if (written < 0 && errno == EAGAIN) break;
                    if (written < 0 && errno == EPIPE) {
                        // The reader went: take back the signal the write raised on this thread.
                        sigset_t pipeSignal;
                        sigemptyset(&pipeSignal);
                        sigaddset(&pipeSignal, SIGPIPE);
                        const timespec noWait{0, 0};
                        sigtimedwait(&pipeSignal, nullptr, &noWait);
                    }
                    finished[i] = true;
                    break;
                }
            }
            if (transfer.deadline < now) finished[i] = true;
        }
        std::vector<Transfer> going;
        for (std::size_t i = 0; i < transfers_.size(); ++i) {
            if (i < finished.size() && finished[i]) {
                ::close(transfers_[i].fd);
            } else {
                going.push_back(std::move(transfers_[i]));
            }
        }
        transfers_ = std::move(going);
    }

    std::chrono::milliseconds answerLimit_;
    std::string displayDescription_;
    std::optional<std::string> displayName_;
    std::chrono::steady_clock::time_point nextReconnect_{};
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_proxy* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    const DataControlProtocol* protocol_ = nullptr;

    std::thread thread_;
    struct Maker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // The threads making a form a program asked for; touched on the connection's thread only.
    std::vector<Maker> makers_;
    int wake_[2] = {-1, -1};
    Mutex commandMutex_;
    std::deque<std::function<void()>> commands_ GUARDED_BY(commandMutex_);

    // The count as the other threads may wait on it.
    Mutex countMutex_;
    std::condition_variable countChanged_;
    std::int64_t publishedCount_ GUARDED_BY(countMutex_) = 0;

    // Touched on the connection's thread only (and before it starts, and after it ends).
    bool ready_ = false;
    bool stopping_ = false;
    bool broken_ = false;
    std::int64_t count_ = 0;
    // Told of each selection another client sets, from the connection's thread.
    PasteboardChangeListener changeListener_;
    // Which selection a reader is reading: it grows with every selection event.
    std::uint64_t generation_ = 0;
    wl_proxy* current_ = nullptr;
    std::vector<std::string> currentMimes_;
    // Closed and made anew with each selection: readers of the old one watch it hang up.
    int changedPipe_[2] = {-1, -1};
    // Offers introduced and not yet named by a selection event.
    std::map<wl_proxy*, std::unique_ptr<OfferState>> offers_;
    // Our sources until the compositor cancels them; ownSource_ is the one that holds the selection.
    std::map<wl_proxy*, std::unique_ptr<SourceState>> sources_;
    wl_proxy* ownSource_ = nullptr;
    bool expectingEcho_ = false;
    wl_proxy* echoSource_ = nullptr;
    std::vector<Transfer> transfers_;
};

const wayland::DataControlDeviceListener WaylandClipboardPasteboard::Connection::deviceListener{
    [](void* data, wl_proxy*, wl_proxy* offer) { static_cast<Connection*>(data)->onDataOffer(offer); },
    [](void* data, wl_proxy*, wl_proxy* offer) { static_cast<Connection*>(data)->onSelection(offer); },
    [](void* data, wl_proxy*) { static_cast<Connection*>(data)->lost(); },
    [](void* data, wl_proxy*, wl_proxy* offer) { static_cast<Connection*>(data)->onPrimarySelection(offer); },
};

const wayland::DataControlSourceListener WaylandClipboardPasteboard::Connection::sourceListener{
    [](void* data, wl_proxy* source, const char* mimeType, std::int32_t fd) {
        static_cast<SourceState*>(data)->connection->onSend(source, mimeType, fd);
    },
    [](void* data, wl_proxy* source) { static_cast<SourceState*>(data)->connection->onCancelled(source); },
};

const wayland::DataControlOfferListener WaylandClipboardPasteboard::Connection::offerListener{
    [](void* data, wl_proxy*, const char* mimeType) {
        if (data != nullptr && mimeType != nullptr) static_cast<OfferState*>(data)->add(mimeType);
    },
};

WaylandClipboardPasteboard::WaylandClipboardPasteboard(const char* displayName)
    : WaylandClipboardPasteboard(displayName, Options{}) {}

WaylandClipboardPasteboard::WaylandClipboardPasteboard(const char* displayName, Options options)
    : options_(std::move(options)) {
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw WaylandClipboardUnavailableError("Cannot create the Wayland clipboard reader's stop pipe");
    }
    try {
        connection_ = std::make_unique<Connection>(displayName, options_.readTimeout);
    } catch (const WaylandClipboardUnavailableError&) {
        closeStopPipe();
        throw;
    } catch (const std::exception& error) {
        closeStopPipe();
        throw WaylandClipboardUnavailableError(error.what());
    }
}

WaylandClipboardPasteboard::~WaylandClipboardPasteboard() {
    connection_.reset();
    closeStopPipe();
}

void WaylandClipboardPasteboard::closeStopPipe() {
    for (int& end : stopPipe_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

bool WaylandClipboardPasteboard::compositorOffersClipboardManager(const char* displayName) {
    return Connection::offersClipboardManager(displayName, std::chrono::seconds(2));
}

std::string WaylandClipboardPasteboard::protocolName() const { return connection_->protocolName(); }

std::int64_t WaylandClipboardPasteboard::changeCount() const { return connection_->sync(); }

bool WaylandClipboardPasteboard::setChangeListener(std::function<void()> listener) const {
    connection_->setChangeListener(std::move(listener));
    return true;
}

std::int64_t WaylandClipboardPasteboard::waitForChangeAfter(std::int64_t count, std::chrono::milliseconds limit) const {
    return connection_->waitForChangeAfter(count, limit);
}

std::vector<std::string> WaylandClipboardPasteboard::types() const {
    const auto selection = connection_->selection();
    if (selection.own) {
        std::vector<std::string> types;
        for (const auto& flavor : *selection.own) types.push_back(flavor.type);
        return types;
    }
    return X11ClipboardTargets::typesFromTargets(selection.offered);
}

std::optional<Bytes> WaylandClipboardPasteboard::data(std::string_view type) const {
    const auto selection = connection_->selection();
    if (selection.own) {
        auto found = std::find_if(selection.own->begin(), selection.own->end(),
                                  [type](const PasteboardFlavor& flavor) { return flavor.type == type; });
        if (found == selection.own->end()) return std::nullopt;
        // A promised form is made here, on the reader's thread.
        return found->resolved();
    }
    const auto& offered = selection.offered;
    const auto kind = X11ClipboardTargets::kindOf(type);
    if (kindGivenUp(selection.generation, kind)) return std::nullopt;
    // A type is asked for through the MIME types the owner offers for it, legacy text names last.
    auto targets = X11ClipboardTargets::targetsForType(type, offered);
    std::erase_if(targets, [&offered](const std::string& target) {
        return std::find(offered.begin(), offered.end(), target) == offered.end();
    });
    const bool isText = type == PasteboardTypes::plainTextUTF8 || type == PasteboardTypes::plainText;
    for (const auto& target : targets) {
        if (readsStopped_) return std::nullopt;
        const auto receipt = connection_->receive(target, selection.generation);
        if (receipt.data < 0) return std::nullopt;
        auto read = readWholePipe(receipt.data, receipt.changed, stopPipe_[0], options_, kind == "image");
        switch (read.end) {
        case PipeReadEnd::complete:
            // Text types promise UTF-8, whatever the owner sent.
            if (isText) return X11ClipboardTargets::textAsUTF8(target, read.bytes);
            return std::move(read.bytes);
        case PipeReadEnd::tooLarge:
        case PipeReadEnd::timedOut:
            // Another name of the same data would be as large, or as slow: none is asked for again.
            waylandClipboardLogger().notice("Gave up reading the clipboard as {}: {}",
                                            {pub(target), pub(read.end == PipeReadEnd::tooLarge
                                                                  ? "larger than the read cap"
                                                                  : "its owner sent it too slowly")});
            giveUpKind(selection.generation, kind);
            return std::nullopt;
        case PipeReadEnd::abandoned:
        case PipeReadEnd::stopped:
            return std::nullopt;
        case PipeReadEnd::failed:
            continue;
        }
    }
    return std::nullopt;
}

bool WaylandClipboardPasteboard::kindGivenUp(std::uint64_t generation, const std::string& kind) const {
    MutexLock lock(givenUpMutex_);
    return givenUpGeneration_ == generation && givenUpKinds_.contains(kind);
}

void WaylandClipboardPasteboard::giveUpKind(std::uint64_t generation, const std::string& kind) const {
    MutexLock lock(givenUpMutex_);
    if (givenUpGeneration_ != generation) {
        givenUpGeneration_ = generation;
        givenUpKinds_.clear();
    }
    givenUpKinds_.insert(kind);
}

void WaylandClipboardPasteboard::stopReading() const {
    if (readsStopped_.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
    // The concealment check reads the X side's text too.
    if (options_.besideX11) options_.besideX11->stopReading();
}

bool WaylandClipboardPasteboard::isConcealed() const {
    const auto textOf = [](const Pasteboard& pasteboard) {
        auto text = pasteboard.data(PasteboardTypes::plainTextUTF8);
        return text ? text : pasteboard.data(PasteboardTypes::plainText);
    };
    std::optional<std::optional<Bytes>> here;
    const auto text = [&]() -> std::optional<Bytes> {
        if (!here) here = textOf(*this);
        return *here;
    };
    bool marked = Pasteboard::isConcealed();
    if (!marked && options_.besideX11 && options_.besideX11->Pasteboard::isConcealed()) {
        // The X side's text must be this copy's: its owner may be another program's older copy.
        const auto ours = text();
        marked = ours && !ours->empty() && textOf(*options_.besideX11) == ours;
    }
    return concealedTexts_.concealed(marked, text);
}

std::int64_t WaylandClipboardPasteboard::clearContents() { return connection_->take(nullptr); }

std::int64_t WaylandClipboardPasteboard::write(const std::vector<PasteboardFlavor>& flavors,
                                               PasteboardWriteOptions options) {
    auto stored = std::make_shared<const std::vector<PasteboardFlavor>>(flavorsToStore(flavors, options));
    return connection_->take(std::move(stored));
}

std::optional<std::vector<PasteboardFlavor>> WaylandClipboardPasteboard::ownWrite() const {
    const auto selection = connection_->selection();
    if (!selection.own) return std::nullopt;
    return *selection.own;
}

bool WaylandClipboardPasteboard::contentIsFromThisProgram() const {
    if (connection_->ownsNow()) return true;
    return options_.applicationOwnsClipboard && options_.applicationOwnsClipboard();
}

} // namespace velmora

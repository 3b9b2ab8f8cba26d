#include "platform/qt/X11ClipboardPasteboard.hpp"

// Qt before X11: Xlib's macros (None, Bool …) break Qt's headers.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/PasteboardChangeListener.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/pasteboard/X11ClipboardTargets.hpp"
#include "platform/qt/X11Display.hpp"
#include "platform/runtime/Mutex.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

const Logger& logger() {
    static const Logger instance("X11ClipboardPasteboard");
    return instance;
}

// How long a requestor may take to fetch the next chunk of a large answer.
constexpr auto transferTimeout = std::chrono::seconds(10);

} // namespace

// Owns the selection when we write, serves our content to other clients and
// counts owner changes. Its connection is used on its own thread only. The content is held once,
// immutable, and every answer to another client (each of its chunks, under any of its targets)
// is sent from those bytes: a reader shares them, and they go when the content is replaced and
// no answer still sends them.
class X11ClipboardPasteboard::Owner {
public:
    using Content = std::shared_ptr<const std::vector<PasteboardFlavor>>;

    Owner(const char* displayName, const std::string& selection) : x_(displayName) {
        int errorBase = 0;
        if (!XFixesQueryExtension(x_.get(), &xfixesEventBase_, &errorBase)) {
            throw X11ClipboardUnavailableError("The X server lacks the XFixes extension");
        }
        window_ = x_.createHelperWindow();
        clipboard_ = x_.atom(selection);
        targets_ = x_.atom("TARGETS");
        timestamp_ = x_.atom("TIMESTAMP");
        incr_ = x_.atom("INCR");
        XFixesSelectSelectionInput(x_.get(), x_.root(), clipboard_,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        const long maxRequest = XExtendedMaxRequestSize(x_.get()) > 0 ? XExtendedMaxRequestSize(x_.get())
                                                                      : XMaxRequestSize(x_.get());
        chunkSize_ = std::clamp<std::size_t>(static_cast<std::size_t>(maxRequest) * 4 / 2, 4096, 256 * 1024);
        XSync(x_.get(), False);
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw X11ClipboardUnavailableError("Cannot create the clipboard thread's wake pipe");
        }
        thread_ = std::thread([this] { loop(); });
    }

    ~Owner() {
        run([this] { stopping_ = true; });
        thread_.join();
        // A form still being made is waited for: its maker's answer goes nowhere now.
        for (auto& maker : makers_) maker.thread.join();
        close(wake_[0]);
        close(wake_[1]);
        XDestroyWindow(x_.get(), window_);
    }

    std::int64_t sync() {
        return run([this] {
            drainAfterSync();
            return count_;
        });
    }

    std::int64_t take(Content content) {
        return run([this, &content] {
            // Count every owner change made before ours first, so the count we
            // return is the one a later poll reads while our content stands.
            drainAfterSync();
            content_ = std::move(content);
            forgetTransfers();
            owns_ = takeSelection();
            if (!owns_) logger().error("Could not take the clipboard selection");
            return ++count_;
        });
    }

    // Whether our window owns the selection now.
    bool ownsNow() {
        return run([this] {
            drainAfterSync();
            return owns_;
        });
    }

    void setChangeListener(std::function<void()> listener) { changeListener_.set(std::move(listener)); }

    // Our content while we own the selection (shared, not copied), and the change count now.
    struct Snapshot {
        Content content;
        std::int64_t count = 0;
    };
    Snapshot snapshot() {
        return run([this]() -> Snapshot {
            drainAfterSync();
            if (!owns_) return {nullptr, count_};
            return {content_ ? content_ : std::make_shared<const std::vector<PasteboardFlavor>>(), count_};
        });
    }

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const Bytes> data;
        std::size_t offset;
        std::chrono::steady_clock::time_point deadline;
    };

    template <typename F>
    auto run(F work) -> decltype(work()) {
        using Result = decltype(work());
        std::packaged_task<Result()> task(std::move(work));
        auto result = task.get_future();
        {
            MutexLock lock(mutex_);
            commands_.emplace_back([&task] { task(); });
        }
        wake();
        return result.get();
    }

    // Runs `work` on the owner thread without waiting for it.
    void post(std::function<void()> work) {
        {
            MutexLock lock(mutex_);
            commands_.push_back(std::move(work));
        }
        wake();
    }

    void wake() {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
    }

    void loop() {
        for (;;) {
            handlePendingEvents();
            std::deque<std::function<void()>> commands;
            {
                MutexLock lock(mutex_);
                commands.swap(commands_);
            }
            for (auto& command : commands) command();
            if (stopping_) return;
            handlePendingEvents();
            XFlush(x_.get());
            pollfd descriptors[2] = {{x_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(descriptors, 2, transfers_.empty() ? -1 : 1000);
            if (descriptors[1].revents & POLLIN) {
                char buffer[64];
                while (::read(wake_[0], buffer, sizeof buffer) > 0) {
                }
            }
            expireTransfers();
        }
    }

    void drainAfterSync() {
        XSync(x_.get(), False);
        handlePendingEvents();
    }

    // Takes the selection at a time after the one its owner took it at. The owner is told by a
    // SelectionClear stamped with our time, and an owner that keeps its own time (Qt does) ignores
    // one stamped no later than that as older than its ownership, and goes on owning: taken in the
    // same millisecond with CurrentTime, our own windows' copy would stay theirs. The server refuses
    // a time it has not reached yet, so the take is asked again until its clock gets there.
    bool takeSelection() {
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        for (;;) {
            Time at = CurrentTime;
            if (!owns_ && ownerChangedAt_) at = static_cast<Time>((*ownerChangedAt_ + 1) & 0xFFFFFFFFUL);
            XSetSelectionOwner(x_.get(), clipboard_, window_, at);
            if (XGetSelectionOwner(x_.get(), clipboard_) == window_) return true;
            if (at == CurrentTime) return false;
            if (std::chrono::steady_clock::now() >= giveUpAt) {
                // A clock that never gets there: the plain take, as before.
                XSetSelectionOwner(x_.get(), clipboard_, window_, CurrentTime);
                return XGetSelectionOwner(x_.get(), clipboard_) == window_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Another owner may have come meanwhile: its time is the one to pass.
            drainAfterSync();
        }
    }

    void handlePendingEvents() {
        while (XPending(x_.get()) > 0) {
            XEvent event;
            XNextEvent(x_.get(), &event);
            handle(event);
        }
    }

    void handle(XEvent& event) {
        if (event.type == xfixesEventBase_ + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.selection == clipboard_) ownerChangedAt_ = notify.selection_timestamp;
            if (notify.selection == clipboard_ && notify.owner != window_) {
                ++count_;
                changeListener_.notify();
            }
            return;
        }
        switch (event.type) {
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard_) {
                owns_ = false;
                content_.reset();
                forgetTransfers();
            }
            break;
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty);
            break;
        case DestroyNotify:
            // A reader gone half-way through a chunked answer (killed, say) takes nothing more.
            std::erase_if(transfers_, [&event](const Transfer& transfer) {
                return transfer.requestor == event.xdestroywindow.window;
            });
            break;
        default:
            break;
        }
    }

    void serve(const XSelectionRequestEvent& request) {
        // Clients of the obsolete protocol name no property: the target is used.
        const Atom property = request.property == None ? request.target : request.property;
        if (!owns_ || request.selection != clipboard_) return answer(request, None);
        if (request.target == targets_) {
            std::vector<Atom> atoms{targets_, timestamp_};
            for (const auto& target : X11ClipboardTargets::targetsForContent(flavors()))
                atoms.push_back(x_.atom(target));
            XChangeProperty(x_.get(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            return answer(request, property);
        }
        if (request.target == timestamp_) {
            const long time = CurrentTime;
            XChangeProperty(x_.get(), request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return answer(request, property);
        }
        const auto names = x_.atomNames({request.target});
        const auto* flavor = X11ClipboardTargets::flavorForTarget(flavors(), names.front());
        if (flavor == nullptr) return answer(request, None);
        if (flavor->promised && !flavor->promised->settled()) return answerWhenMade(request, property, flavor->promised);
        // The content's own bytes, shared with the content rather than copied for this answer.
        auto bytes = flavor->promised ? flavor->promised->get() : std::shared_ptr<const Bytes>(content_, &flavor->data);
        sendAnswer(request, property, bytes);
    }

    // Sends the bytes, or refuses the request when there are none.
    void sendAnswer(const XSelectionRequestEvent& request, Atom property, const std::shared_ptr<const Bytes>& bytes) {
        if (!bytes) return answer(request, None);
        sendData(request.requestor, property, request.target, bytes);
        answer(request, property);
    }

    void answer(const XSelectionRequestEvent& request, Atom property) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = property;
        XSendEvent(x_.get(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    // A form made only when asked for (a picture re-encoded) is made on a thread of its own, and
    // the request answered once it is: this thread goes on serving, counting and taking writes
    // meanwhile. The answer is the content's that stood when it was asked for, even if another
    // has come since.
    void answerWhenMade(const XSelectionRequestEvent& request, Atom property, std::shared_ptr<PromisedBytes> promised) {
        std::erase_if(makers_, [](Maker& maker) {
            if (!maker.done->load()) return false;
            maker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, request, property, promised = std::move(promised), done]() mutable {
            auto bytes = promised->get();
            promised.reset();
            if (!bytes) logger().error("Could not make the clipboard's content in the form a program asked for");
            post([this, request, property, bytes = std::move(bytes)] { sendAnswer(request, property, bytes); });
            done->store(true);
        });
        makers_.push_back({std::move(thread), std::move(done)});
    }

    void sendData(Window requestor, Atom property, Atom type, std::shared_ptr<const Bytes> data) {
        // A requestor that asks again on the same property has given up the answer it was taking
        // there: its chunks would go out as the new answer's.
        dropTransfer(requestor, property);
        if (data->size() <= chunkSize_) {
            XChangeProperty(x_.get(), requestor, property, type, 8, PropModeReplace, data->data(),
                            static_cast<int>(data->size()));
            return;
        }
        // Large answers go in chunks: the requestor deletes the property to ask
        // for the next one, and an empty chunk ends the transfer. A requestor window destroyed
        // meanwhile ends it too: the server may give its id to another client's window.
        XSelectInput(x_.get(), requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long>(data->size());
        XChangeProperty(x_.get(), requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back(
            {requestor, property, type, std::move(data), 0, std::chrono::steady_clock::now() + transferTimeout});
    }

    void continueTransfer(const XPropertyEvent& event) {
        auto found = std::find_if(transfers_.begin(), transfers_.end(), [&event](const Transfer& transfer) {
            return transfer.requestor == event.window && transfer.property == event.atom;
        });
        if (found == transfers_.end()) return;
        const std::size_t length = std::min(chunkSize_, found->data->size() - found->offset);
        XChangeProperty(x_.get(), found->requestor, found->property, found->type, 8, PropModeReplace,
                        found->data->data() + found->offset, static_cast<int>(length));
        found->offset += length;
        found->deadline = std::chrono::steady_clock::now() + transferTimeout;
        if (length == 0) dropTransfer(found->requestor, found->property);
    }

    void expireTransfers() {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<Window, Atom>> expired;
        for (const auto& transfer : transfers_) {
            if (transfer.deadline < now) expired.emplace_back(transfer.requestor, transfer.property);
        }
        for (const auto& [requestor, property] : expired) dropTransfer(requestor, property);
    }

    // Ends the answer sent in chunks to `requestor` on `property`, if any, and stops following
    // the requestor's window once no other answer goes to it.
    void dropTransfer(Window requestor, Atom property) {
        const auto erased = std::erase_if(transfers_, [requestor, property](const Transfer& transfer) {
            return transfer.requestor == requestor && transfer.property == property;
        });
        if (erased == 0) return;
        const bool stillServed =
            std::any_of(transfers_.begin(), transfers_.end(),
                        [requestor](const Transfer& transfer) { return transfer.requestor == requestor; });
        if (!stillServed) XSelectInput(x_.get(), requestor, NoEventMask);
    }

    void forgetTransfers() {
        while (!transfers_.empty()) dropTransfer(transfers_.front().requestor, transfers_.front().property);
    }

    // The content's flavours; none while there is no content.
    const std::vector<PasteboardFlavor>& flavors() const {
        static const std::vector<PasteboardFlavor> none;
        return content_ ? *content_ : none;
    }

    X11Display x_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom targets_ = None;
    Atom timestamp_ = None;
    Atom incr_ = None;
    int xfixesEventBase_ = 0;
    std::size_t chunkSize_ = 64 * 1024;

    std::thread thread_;
    // Told of each owner change another client makes, from the owner thread.
    PasteboardChangeListener changeListener_;
    int wake_[2] = {-1, -1};
    Mutex mutex_;
    std::deque<std::function<void()>> commands_ GUARDED_BY(mutex_);

    // Touched on the owner thread only.
    bool stopping_ = false;
    std::int64_t count_ = 0;
    bool owns_ = false;
    // The time the selection's owner took it at, as the server last told (none before a change).
    std::optional<Time> ownerChangedAt_;
    Content content_;
    std::vector<Transfer> transfers_;
    struct Maker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // The threads making a form a program asked for.
    std::vector<Maker> makers_;
};

// Asks the selection's owner for its data, one request at a time: a request is sent only once the
// owner has finished answering the one before, even one given up (some owners, XWayland's bridge in
// weston among them, fail when asked again while they answer). An answer given up while it is still
// coming is taken and thrown away before the next request. The owner's targets are asked once per
// owner: XFixes tells this connection of every change of owner. A request is dropped as soon as the
// selection's owner changes, and when the whole answer takes longer than the options allow for what
// has come. Once stopped (the program quits), a read waiting on the owner ends at once and every
// later one before it asks.
class X11ClipboardPasteboard::Reader {
public:
    // How a request for the selection's data ended; `busy`: it was not made, the owner still
    // answering an earlier one; `stopped`: the reads were stopped before it was answered.
    enum class ReadEnd { complete, tooLarge, timedOut, abandoned, failed, busy, stopped };

    struct ReadOutcome {
        ReadEnd end = ReadEnd::failed;
        Bytes bytes;
    };

    Reader(const char* displayName, Options options) : x_(displayName), options_(options) {
        if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw X11ClipboardUnavailableError("Cannot create the clipboard reader's stop pipe");
        }
        window_ = x_.createHelperWindow();
        clipboard_ = x_.atom(options_.selection);
        property_ = x_.atom("VELMORA_CLIPBOARD");
        incr_ = x_.atom("INCR");
        targets_ = x_.atom("TARGETS");
        int errorBase = 0;
        if (XFixesQueryExtension(x_.get(), &xfixesEventBase_, &errorBase)) {
            XFixesSelectSelectionInput(x_.get(), window_, clipboard_,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        }
        // The types this program knows, as atoms: kept first of a long target list without asking
        // the server for every name in it.
        std::vector<std::string> known{"UTF8_STRING", "STRING", "TEXT"};
        for (const auto& row : PasteboardTypes::contentTypes) known.emplace_back(row.mimeType);
        for (const auto marker : {PasteboardTypes::concealed, PasteboardTypes::transient, PasteboardTypes::autoGenerated,
                                  PasteboardTypes::kdePasswordManagerHint}) {
            known.emplace_back(marker);
        }
        for (const auto& name : known) knownAtoms_.insert(x_.atom(name));
        owner_ = XGetSelectionOwner(x_.get(), clipboard_);
        XSync(x_.get(), False);
    }

    ~Reader() {
        XDestroyWindow(x_.get(), window_);
        close(stopPipe_[0]);
        close(stopPipe_[1]);
    }

    // Wakes the read waiting on the owner, if any, and ends it and every later one unanswered. The
    // byte written stays unread, so every later wait sees the pipe readable. Any thread.
    void stop() {
        if (stopped_.exchange(true)) return;
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
    }

    // The owner's targets, by name: the known ones and, of the others, as many as a list of types
    // keeps (X11ClipboardTargets::maxTypes), in the owner's order. Asked once per owner; names are
    // asked of the server once each and remembered.
    // `patiently`: waited for as long as a picture's first answer, for a reading off the main
    // thread; `unanswered`, when given, tells an owner that said nothing in time from one that
    // offers nothing.
    std::vector<std::string> targets(bool patiently = false, bool* unanswered = nullptr) {
        MutexLock lock(mutex_);
        if (unanswered != nullptr) *unanswered = false;
        if (stopped_) return {};
        catchUp();
        if (ownerTargets_) return *ownerTargets_;
        const auto wait = patiently ? std::max(options_.imageFirstByteTimeout, options_.readTimeout) : options_.readTimeout;
        // An earlier request for them may still be answered meanwhile.
        if (!finishPending(std::chrono::steady_clock::now() + wait)) {
            if (unanswered != nullptr) *unanswered = !stopped_;
            return {};
        }
        if (ownerTargets_) return *ownerTargets_;
        auto reply = convert(targets_, false, patiently);
        // The owner changed meanwhile, was still busy with an earlier request, or is slow to answer
        // (it may be encoding a picture for another reader): the next look asks, or takes the
        // answer that came late.
        if (reply.end == ReadEnd::abandoned || reply.end == ReadEnd::timedOut || reply.end == ReadEnd::stopped ||
            !reply.asked) {
            if (unanswered != nullptr) {
                *unanswered = reply.end == ReadEnd::timedOut && !stopped_;
            }
            return {};
        }
        std::vector<std::string> targets;
        if (reply.end == ReadEnd::complete && reply.format == 32) targets = namesOf(reply.longs);
        ownerTargets_ = targets;
        return targets;
    }

    // The window that owns the selection now; None when nobody does.
    Window selectionOwner() {
        MutexLock lock(mutex_);
        return XGetSelectionOwner(x_.get(), clipboard_);
    }

    // `image`: the owner may take seconds to encode the data before it answers.
    ReadOutcome bytes(std::string_view target, bool image) {
        MutexLock lock(mutex_);
        if (stopped_) return {ReadEnd::stopped, {}};
        auto reply = convert(x_.atom(target), image);
        if (reply.end == ReadEnd::stopped) return {ReadEnd::stopped, {}};
        if (!reply.asked) return {ReadEnd::busy, {}};
        if (reply.end == ReadEnd::complete && reply.format != 8) return {};
        return {reply.end, Bytes(reply.bytes.begin(), reply.bytes.end())};
    }

private:
    struct Reply : X11Display::Property {
        ReadEnd end = ReadEnd::failed;
        // Whether the owner was asked: not while it was still answering an earlier request.
        bool asked = true;
    };

    // The request the owner has not finished answering.
    struct Pending {
        Atom target = None;
        // The owner asked; its answer is dropped when another window takes the selection.
        Window owner = None;
        // Its answer comes in chunks (INCR), each asked for by deleting the property.
        bool chunked = false;
        // When the owner last answered or sent a chunk (or the request was made).
        std::chrono::steady_clock::time_point lastHeard;
    };

    // How long an owner that says nothing more may keep an earlier request from being followed by
    // another: past it the request is taken for lost.
    static constexpr auto pendingForgottenAfter = std::chrono::seconds(30);

    std::vector<std::string> namesOf(const std::vector<unsigned long>& values) {
        std::vector<Atom> kept;
        std::unordered_set<Atom> seen;
        std::size_t others = 0;
        for (const auto value : values) {
            const auto atom = static_cast<Atom>(value);
            if (atom == None || !seen.insert(atom).second) continue;
            if (!knownAtoms_.contains(atom)) {
                if (others >= X11ClipboardTargets::maxTypes) continue;
                ++others;
            }
            kept.push_back(atom);
        }
        if (atomNames_.size() > 4 * X11ClipboardTargets::maxTypes + knownAtoms_.size()) atomNames_.clear();
        std::vector<Atom> unnamed;
        for (const auto atom : kept) {
            if (!atomNames_.contains(atom)) unnamed.push_back(atom);
        }
        const auto names = x_.atomNames(unnamed);
        for (std::size_t i = 0; i < unnamed.size(); ++i) atomNames_[unnamed[i]] = names[i];
        std::vector<std::string> targets;
        targets.reserve(kept.size());
        for (const auto atom : kept) targets.push_back(atomNames_[atom]);
        return targets;
    }

    // When the whole answer must have come, for what has come so far.
    std::chrono::steady_clock::time_point deadline(std::chrono::steady_clock::time_point started,
                                                   std::size_t received) const {
        return started + options_.readDeadline +
               options_.readDeadlinePer4MiB * static_cast<long>(received / (std::size_t{4} << 20));
    }

    bool isOwnerChange(const XEvent& event) const {
        return xfixesEventBase_ != 0 && event.type == xfixesEventBase_ + XFixesSelectionNotify &&
               reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).selection == clipboard_;
    }

    bool isNewChunk(const XEvent& event) const {
        return event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == property_ &&
               event.xproperty.state == PropertyNewValue;
    }

    // Every event of this connection that no wait took: a change of owner, and the rest of an
    // answer given up, which is taken and thrown away so that the owner finishes it.
    void note(const XEvent& event) {
        if (isOwnerChange(event)) {
            owner_ = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner;
            ownerTargets_.reset();
            if (pending_ && pending_->owner != owner_) pending_.reset();
            return;
        }
        if (!pending_) return;
        if (!pending_->chunked && event.type == SelectionNotify && event.xselection.requestor == window_ &&
            event.xselection.target == pending_->target) {
            pending_->lastHeard = std::chrono::steady_clock::now();
            if (event.xselection.property == None) {
                pending_.reset();
                return;
            }
            // Read and deleted: a chunked answer then starts.
            const auto first = x_.readProperty(window_, property_, true, options_.maxReadBytes);
            // The owner's targets, come after their wait: they are its targets all the same.
            if (first && pending_->target == targets_ && first->type != incr_ && first->format == 32 &&
                pending_->owner == owner_) {
                ownerTargets_ = namesOf(first->longs);
                pending_.reset();
                return;
            }
            if (first && first->type == incr_) {
                pending_->chunked = true;
            } else {
                if (!first) XDeleteProperty(x_.get(), window_, property_);
                pending_.reset();
            }
            return;
        }
        if (pending_->chunked && isNewChunk(event)) {
            pending_->lastHeard = std::chrono::steady_clock::now();
            const auto chunk = x_.readProperty(window_, property_, true, options_.maxReadBytes);
            if (!chunk) XDeleteProperty(x_.get(), window_, property_);
            if (chunk && chunk->bytes.empty() && chunk->longs.empty()) pending_.reset();
        }
    }

    // Every event the server has sent so far, handed to note().
    void catchUp() {
        XSync(x_.get(), False);
        XEvent event;
        while (XPending(x_.get()) > 0) {
            XNextEvent(x_.get(), &event);
            note(event);
        }
    }

    // Waits until the owner has finished answering the earlier request, or `limit` passes (false).
    bool finishPending(std::chrono::steady_clock::time_point limit) {
        while (pending_) {
            const auto now = std::chrono::steady_clock::now();
            if (now - pending_->lastHeard > pendingForgottenAfter) {
                logger().notice("The clipboard's owner never finished answering an earlier request; asking it anew");
                pending_.reset();
                break;
            }
            XEvent event;
            const auto until = std::min(limit, pending_->lastHeard + pendingForgottenAfter);
            if (!x_.waitForEvent([](const XEvent&) { return true; }, until, event, {}, stopPipe_[0])) {
                if (stopped_ || until == limit) return false;
                continue;
            }
            note(event);
        }
        return true;
    }

    enum class Wait { arrived, ownerChanged, timedOut, stopped };

    // Waits for an event that `matches` until `limit`; a change of owner ends the wait. Other
    // events go to note().
    Wait waitFor(const std::function<bool(const XEvent&)>& matches, std::chrono::steady_clock::time_point limit,
                 XEvent& event) {
        const bool arrived = x_.waitForEvent([&](const XEvent& e) { return isOwnerChange(e) || matches(e); }, limit,
                                             event, [this](XEvent& e) { note(e); }, stopPipe_[0]);
        if (!arrived) return stopped_ ? Wait::stopped : Wait::timedOut;
        if (isOwnerChange(event)) {
            note(event);
            return Wait::ownerChanged;
        }
        return Wait::arrived;
    }

    static ReadEnd endOf(Wait wait) {
        switch (wait) {
        case Wait::ownerChanged:
            return ReadEnd::abandoned;
        case Wait::stopped:
            return ReadEnd::stopped;
        case Wait::arrived:
        case Wait::timedOut:
            break;
        }
        return ReadEnd::timedOut;
    }

    // `patiently`: the first answer is waited for as a picture's is, whatever the target.
    Reply convert(Atom target, bool image, bool patiently = false) {
        catchUp();
        const auto requested = std::chrono::steady_clock::now();
        const bool longFirstWait = image || patiently;
        const auto firstWait =
            longFirstWait ? std::max(options_.imageFirstByteTimeout, options_.readTimeout) : options_.readTimeout;
        Reply reply;
        // No second request while the owner still answers the first: it waits its turn.
        if (!finishPending(requested + firstWait)) {
            reply.end = stopped_ ? ReadEnd::stopped : ReadEnd::timedOut;
            reply.asked = false;
            return reply;
        }
        XDeleteProperty(x_.get(), window_, property_);
        XConvertSelection(x_.get(), clipboard_, target, property_, window_, CurrentTime);
        XFlush(x_.get());
        pending_ = Pending{target, owner_, false, requested};

        XEvent event;
        const auto answered = waitFor(
            [this, target](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.target == target;
            },
            longFirstWait ? requested + firstWait : std::min(deadline(requested, 0), requested + firstWait), event);
        if (answered != Wait::arrived) {
            reply.end = endOf(answered);
            return reply;
        }
        if (pending_) pending_->lastHeard = std::chrono::steady_clock::now();
        if (event.xselection.property == None) {
            pending_.reset();
            return reply;
        }
        auto first = x_.readProperty(window_, property_, true, options_.maxReadBytes);
        if (!first || first->type != incr_) {
            pending_.reset();
            if (!first) {
                XDeleteProperty(x_.get(), window_, property_);
                return reply;
            }
            static_cast<X11Display::Property&>(reply) = std::move(*first);
            reply.end = ReadEnd::complete;
            return reply;
        }
        // The property read and deleted, the owner sends the chunks: they are this read's, or,
        // once it is given up, the next request's to take and drop first.
        if (pending_) pending_->chunked = true;
        // The owner tells the size of a chunked answer first (at least that much comes).
        if (!first->longs.empty() && first->longs.front() > options_.maxReadBytes) {
            reply.end = ReadEnd::tooLarge;
            return reply;
        }
        // An image's time is counted from its first answer, once its owner has encoded it.
        return readChunks(image ? std::chrono::steady_clock::now() : requested, image);
    }

    // The owner sends large data in chunks; each deleted property asks for the next. A picture's
    // owner may stand still between two chunks for as long as its first answer took: it encodes the
    // picture anew for every reader, and another one (a desktop's own clipboard, a paste) may ask
    // meanwhile. So an image's chunk is waited for as long as its first answer, and its whole read
    // goes on while chunks keep coming, up to `imageReadDeadline` or, for a large one still coming
    // at the pace `readDeadlinePer4MiB` allows, longer.
    Reply readChunks(std::chrono::steady_clock::time_point started, bool image) {
        const auto chunkWait = image ? std::max(options_.imageFirstByteTimeout, options_.readTimeout)
                                     : options_.readTimeout;
        Reply whole;
        for (;;) {
            XEvent event;
            const auto wholeDeadline = image ? std::max(started + options_.imageReadDeadline,
                                                         deadline(started, whole.bytes.size()))
                                              : deadline(started, whole.bytes.size());
            const auto limit = std::min(wholeDeadline, std::chrono::steady_clock::now() + chunkWait);
            const auto came = waitFor([this](const XEvent& e) { return isNewChunk(e); }, limit, event);
            if (came != Wait::arrived) {
                whole.bytes.clear();
                whole.end = endOf(came);
                return whole;
            }
            if (pending_) pending_->lastHeard = std::chrono::steady_clock::now();
            const std::size_t room = options_.maxReadBytes - whole.bytes.size();
            auto chunk = x_.readProperty(window_, property_, true, room);
            if (!chunk || chunk->format != 8) {
                XDeleteProperty(x_.get(), window_, property_);
                whole.bytes.clear();
                whole.end = chunk ? ReadEnd::failed : ReadEnd::tooLarge;
                return whole;
            }
            whole.type = chunk->type;
            whole.format = 8;
            if (chunk->bytes.empty()) {
                pending_.reset();
                whole.end = ReadEnd::complete;
                return whole;
            }
            whole.bytes.insert(whole.bytes.end(), chunk->bytes.begin(), chunk->bytes.end());
        }
    }

    X11Display x_;
    Options options_;
    // Readable once the reads are stopped.
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopped_{false};
    // Serialises the requests: one conversion at a time on x_'s connection and its one property.
    // What follows is touched under it only.
    Mutex mutex_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom property_ = None;
    Atom incr_ = None;
    Atom targets_ = None;
    int xfixesEventBase_ = 0;
    std::unordered_set<Atom> knownAtoms_;
    // Names of atoms asked before: an atom's name never changes while the server runs.
    std::unordered_map<Atom, std::string> atomNames_;
    // The selection's owner as XFixes last told, and its targets once asked.
    Window owner_ = None;
    std::optional<std::vector<std::string>> ownerTargets_;
    std::optional<Pending> pending_;
};

X11ClipboardPasteboard::X11ClipboardPasteboard(const char* displayName)
    : X11ClipboardPasteboard(displayName, Options{}) {}

X11ClipboardPasteboard::X11ClipboardPasteboard(const char* displayName, Options options) {
    try {
        owner_ = std::make_unique<Owner>(displayName, options.selection);
        reader_ = std::make_unique<Reader>(displayName, options);
        // The application's own windows are on its Qt connection, when it has one on this same display.
        auto* x11 = qGuiApp && displayName == nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                                      : nullptr;
        if (x11 != nullptr && x11->connection() != nullptr) {
            const xcb_setup_t* setup = xcb_get_setup(x11->connection());
            applicationClientBase_ = setup->resource_id_base;
            applicationClientMask_ = setup->resource_id_mask;
        }
    } catch (const X11ClipboardUnavailableError&) {
        throw;
    } catch (const std::exception& error) {
        throw X11ClipboardUnavailableError(error.what());
    }
}

X11ClipboardPasteboard::~X11ClipboardPasteboard() = default;

bool X11ClipboardPasteboard::contentIsFromThisProgram() const {
    if (owner_->ownsNow()) return true;
    if (!applicationClientBase_) return false;
    const Window owner = reader_->selectionOwner();
    return owner != None && (static_cast<std::uint32_t>(owner) & ~applicationClientMask_) == *applicationClientBase_;
}

std::optional<std::vector<PasteboardFlavor>> X11ClipboardPasteboard::ownWrite() const {
    auto own = owner_->snapshot().content;
    if (!own) return std::nullopt;
    return *own;
}

std::int64_t X11ClipboardPasteboard::changeCount() const { return owner_->sync(); }

bool X11ClipboardPasteboard::setChangeListener(std::function<void()> listener) const {
    owner_->setChangeListener(std::move(listener));
    return true;
}

std::vector<std::string> X11ClipboardPasteboard::types() const {
    if (auto own = owner_->snapshot().content) {
        std::vector<std::string> types;
        for (const auto& flavor : *own) types.push_back(flavor.type);
        return types;
    }
    return X11ClipboardTargets::typesFromTargets(reader_->targets());
}

Pasteboard::AskedTypes X11ClipboardPasteboard::typesAskedPatiently() const {
    if (owner_->snapshot().content) return {types(), false};
    AskedTypes asked;
    asked.types = X11ClipboardTargets::typesFromTargets(reader_->targets(true, &asked.unanswered));
    return asked;
}

std::optional<Bytes> X11ClipboardPasteboard::data(std::string_view type) const {
    auto now = owner_->snapshot();
    if (now.content) {
        auto found = std::find_if(now.content->begin(), now.content->end(),
                                  [type](const PasteboardFlavor& flavor) { return flavor.type == type; });
        if (found == now.content->end()) return std::nullopt;
        // A promised form is made here, on the reader's thread.
        return found->resolved();
    }
    const auto kind = X11ClipboardTargets::kindOf(type);
    {
        MutexLock lock(givenUpMutex_);
        if (givenUpCount_ == now.count && givenUpKinds_.contains(kind)) return std::nullopt;
    }
    const bool isText = type == PasteboardTypes::plainTextUTF8 || type == PasteboardTypes::plainText;
    // A type is asked for through the targets the owner offers for it (plain text may also come in
    // a charset of its own, named by a target only the owner's list shows): a target it does not
    // offer is never asked for.
    const auto offered = reader_->targets();
    auto targets = X11ClipboardTargets::targetsForType(type, offered);
    std::erase_if(targets, [&offered](const std::string& target) {
        return std::find(offered.begin(), offered.end(), target) == offered.end();
    });
    using ReadEnd = Reader::ReadEnd;
    for (const auto& target : targets) {
        auto read = reader_->bytes(target, kind == "image");
        switch (read.end) {
        case ReadEnd::complete:
            // Text types promise UTF-8, whatever the owner sent.
            if (isText) return X11ClipboardTargets::textAsUTF8(target, read.bytes);
            return std::move(read.bytes);
        case ReadEnd::tooLarge:
        case ReadEnd::timedOut: {
            // Another name of the same data would be as large, or as slow: none is asked for again.
            logger().notice("Gave up reading the clipboard as {}: {}",
                            {pub(target), pub(read.end == ReadEnd::tooLarge ? "larger than the read cap"
                                                                              : "its owner sent it too slowly")});
            MutexLock lock(givenUpMutex_);
            if (givenUpCount_ != now.count) {
                givenUpCount_ = now.count;
                givenUpKinds_.clear();
            }
            givenUpKinds_.insert(kind);
            return std::nullopt;
        }
        case ReadEnd::busy:
            // Not the slowness of this data: it may be asked for again.
            logger().notice("Did not ask for the clipboard as {}: its owner is still answering an earlier request",
                            {pub(target)});
            return std::nullopt;
        case ReadEnd::abandoned:
        case ReadEnd::stopped:
            return std::nullopt;
        case ReadEnd::failed:
            continue;
        }
    }
    return std::nullopt;
}

void X11ClipboardPasteboard::stopReading() const { reader_->stop(); }

bool X11ClipboardPasteboard::isConcealed() const {
    return concealedTexts_.concealed(Pasteboard::isConcealed(), [this] {
        auto text = data(PasteboardTypes::plainTextUTF8);
        return text ? text : data(PasteboardTypes::plainText);
    });
}

std::int64_t X11ClipboardPasteboard::clearContents() {
    return owner_->take(std::make_shared<const std::vector<PasteboardFlavor>>());
}

std::int64_t X11ClipboardPasteboard::write(const std::vector<PasteboardFlavor>& flavors,
                                           PasteboardWriteOptions options) {
    return owner_->take(std::make_shared<const std::vector<PasteboardFlavor>>(flavorsToStore(flavors, options)));
}

} // namespace velmora

/*
 * Serves a clipboard over a Unix socket with libwayland: the constructor prepares the display, its
 * globals and a wake pipe, then starts the thread that dispatches clients' requests to the static
 * handlers of State. Manager, device and offer resources carry a Manager pointer that leads back
 * to the State, while source resources carry their own list of types. The test's thread reaches
 * the running server through atomics, results guarded by a mutex, and a byte in the pipe, because
 * libwayland's server objects are not made for use from two threads. The destructor joins the
 * thread before taking the display apart.
 */
#include "tests/platform/wayland_clipboard/FakeClipboardCompositor.hpp"

#include "platform/wayland/DataControlProtocol.hpp"

#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

namespace {

using wayland::DataControlProtocol;

// Event opcodes, the same in both protocols.
constexpr std::uint32_t dataOfferEvent = 0;
constexpr std::uint32_t selectionEvent = 1;
// Opcodes count from 0 within each interface: this one is sent on the offer, dataOfferEvent on the
// device, so the equal values do not clash.
constexpr std::uint32_t offerEvent = 0;

const char* const offeredType = "text/plain;charset=utf-8";

} // namespace

struct FakeClipboardCompositor::State {
    // What one manager's global hands its requests.
    struct Manager {
        // Both pointers are borrowed. Resources keep the address of the Manager itself, so it has
        // to outlive them, which it does as a member of State.
        State* state;
        const DataControlProtocol* protocol;
    };
    // Belongs to its source resource, whose destroy callback deletes it.
    struct Source {
        std::vector<std::string> types;
    };

    std::filesystem::path socket;
    std::string text;
    wl_display* display = nullptr;
    Manager ext{this, &DataControlProtocol::ext()};
    Manager wlr{this, &DataControlProtocol::wlr()};
    std::atomic<bool> stopping{false};
    std::thread thread;
    // Written by the test to have the compositor's thread drop its clients.
    int dropWake[2] = {-1, -1};
    // The loop's watch of the pipe's end: removed before the display goes, which does not free it.
    wl_event_source* dropWatch = nullptr;
    // Counted down by getDataDevice, one for each client it refuses; at 0 clients are served
    // normally.
    std::atomic<int> refuseNext{0};
    std::atomic<int> devicesMade{0};
    // In milliseconds.
    std::atomic<std::int64_t> refusalStall{0};
    // Refused clients, dropped once the event loop is idle (the compositor's thread only).
    std::vector<wl_client*> refused;

    // Guards the two results below, which handlers write on the compositor's thread and the test
    // reads on its own.
    mutable std::mutex mutex;
    std::string boundManager;
    std::vector<std::string> selectionTypes;

    static void bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        // The seat's own requests are never sent by a clipboard manager.
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    }

    static void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        auto* manager = static_cast<Manager*>(data);
        auto* resource = wl_resource_create(client, &manager->protocol->manager, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &managerRequests, manager, nullptr);
        std::lock_guard lock(manager->state->mutex);
        manager->state->boundManager = manager->protocol->managerName();
    }

    static void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

    static void createDataSource(wl_client* client, wl_resource* managerResource, std::uint32_t id) {
        auto* manager = static_cast<Manager*>(wl_resource_get_user_data(managerResource));
        auto* resource = wl_resource_create(client, &manager->protocol->source, 1, id);
        // The callback runs when the resource goes, whether the client destroyed it or was itself
        // dropped, so the Source is freed either way.
        wl_resource_set_implementation(resource, &sourceRequests, new Source{},
                                       [](wl_resource* gone) { delete static_cast<Source*>(wl_resource_get_user_data(gone)); });
    }

    static void getDataDevice(wl_client* client, wl_resource* managerResource, std::uint32_t id, wl_resource*) {
        auto* manager = static_cast<Manager*>(wl_resource_get_user_data(managerResource));
        auto* device =
            wl_resource_create(client, &manager->protocol->device, wl_resource_get_version(managerResource), id);
        wl_resource_set_implementation(device, &deviceRequests, manager, nullptr);
        // The clipboard as it stands: one text offer.
        auto* offer = wl_resource_create(client, &manager->protocol->offer, 1, 0);
        // Id 0 makes libwayland choose the id, as this object is created by the server and not
        // named by the client.
        wl_resource_set_implementation(offer, &offerRequests, manager, nullptr);
        // The order is the protocol's: the device introduces the offer, the offer lists its type,
        // and then the device names it as the selection. A selection sent first would refer to an
        // offer the client knows nothing of.
        wl_resource_post_event(device, dataOfferEvent, offer);
        wl_resource_post_event(offer, offerEvent, offeredType);
        wl_resource_post_event(device, selectionEvent, offer);
        // Counted before the refusal is decided, so refused clients are included.
        manager->state->devicesMade.fetch_add(1);
        // Takes one refusal without going below 0. With refuseNext at 1, the exchange stores 0 and
        // leaves refusing at 1, so this client is refused; the next one loads 0, skips the loop
        // and is served. A failed exchange reloads refusing and tries again.
        int refusing = manager->state->refuseNext.load();
        while (refusing > 0 && !manager->state->refuseNext.compare_exchange_weak(refusing, refusing - 1)) {
        }
        // The offer and the selection go out, and then the compositor stalls (its thread held up)
        // past the client's wait for its first round trip, and drops it.
        if (refusing > 0) {
            // Posted events sit in the connection's buffer until flushed, and the loop's own flush
            // comes after the sleep.
            wl_client_flush(client);
            std::this_thread::sleep_for(std::chrono::milliseconds(manager->state->refusalStall.load()));
            manager->state->refused.push_back(client);
            // Destroying the client here would free resources libwayland is still using to
            // dispatch this very request, so it waits for the idle callback.
            wl_event_loop_add_idle(wl_display_get_event_loop(manager->state->display), dropRefusedClients,
                                   manager->state);
        }
    }

    static void dropRefusedClients(void* data) {
        auto* state = static_cast<State*>(data);
        // The exchange empties the list first, so a further idle callback finds nothing to drop
        // twice.
        for (wl_client* refusedClient : std::exchange(state->refused, {})) {
            wl_client* client = nullptr;
            // A refused client may have disconnected by itself meanwhile, so its pointer is only
            // compared with the live clients and not followed.
            wl_client_for_each(client, wl_display_get_client_list(state->display)) {
                if (client == refusedClient) {
                    wl_client_destroy(client);
                    // The walk has to end here, since its current element has just been freed.
                    break;
                }
            }
        }
    }

    static int dropAllClients(int fd, std::uint32_t, void* data) {
        char drained[16];
        // Reads until the non-blocking pipe is empty. A byte left behind would make it readable
        // again and drop the clients that have reconnected since.
        while (::read(fd, drained, sizeof drained) > 0) {
        }
        auto* state = static_cast<State*>(data);
        // Gathered before any is destroyed, because destroying a client unlinks it from the list
        // being walked.
        std::vector<wl_client*> clients;
        wl_client* client = nullptr;
        wl_client_for_each(client, wl_display_get_client_list(state->display)) clients.push_back(client);
        for (wl_client* dropped : clients) wl_client_destroy(dropped);
        return 0;
    }

    // Copies the types offered so far, so the result outlives the source. A null source clears the
    // selection and leaves an empty list.
    static void setSelection(wl_client*, wl_resource* deviceResource, wl_resource* source) {
        auto* manager = static_cast<Manager*>(wl_resource_get_user_data(deviceResource));
        std::lock_guard lock(manager->state->mutex);
        manager->state->selectionTypes =
            source != nullptr ? static_cast<Source*>(wl_resource_get_user_data(source))->types : std::vector<std::string>{};
    }

    static void setPrimarySelection(wl_client*, wl_resource*, wl_resource*) {}

    // Needs no lock, as a Source is touched on the compositor's thread alone; setSelection
    // publishes the copy under the mutex.
    static void offer(wl_client*, wl_resource* sourceResource, const char* type) {
        static_cast<Source*>(wl_resource_get_user_data(sourceResource))->types.emplace_back(type);
    }

    // The descriptor is this handler's to close, and closing it is what gives the reader its end
    // of data. A type other than the offered one gets an empty answer.
    static void receive(wl_client*, wl_resource* offerResource, const char* type, std::int32_t fd) {
        auto* manager = static_cast<Manager*>(wl_resource_get_user_data(offerResource));
        if (std::strcmp(type, offeredType) == 0) {
            const auto& text = manager->state->text;
            [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
        }
        ::close(fd);
    }

    // libwayland picks the handler by the request's opcode, as an index into the struct, so the
    // members here and in the three structs below must keep the protocol's order of requests.
    struct ManagerRequests {
        void (*createDataSource)(wl_client*, wl_resource*, std::uint32_t);
        void (*getDataDevice)(wl_client*, wl_resource*, std::uint32_t, wl_resource*);
        void (*destroy)(wl_client*, wl_resource*);
    };
    struct DeviceRequests {
        void (*setSelection)(wl_client*, wl_resource*, wl_resource*);
        void (*destroy)(wl_client*, wl_resource*);
        void (*setPrimarySelection)(wl_client*, wl_resource*, wl_resource*);
    };
    struct SourceRequests {
        void (*offer)(wl_client*, wl_resource*, const char*);
        void (*destroy)(wl_client*, wl_resource*);
    };
    struct OfferRequests {
        void (*receive)(wl_client*, wl_resource*, const char*, std::int32_t);
        void (*destroy)(wl_client*, wl_resource*);
    };
    // Resources store the address of these tables without copying them, hence their static
    // lifetime.
    static const ManagerRequests managerRequests;
    static const DeviceRequests deviceRequests;
    static const SourceRequests sourceRequests;
    static const OfferRequests offerRequests;
};

const FakeClipboardCompositor::State::ManagerRequests FakeClipboardCompositor::State::managerRequests{
    createDataSource, getDataDevice, destroyResource};
const FakeClipboardCompositor::State::DeviceRequests FakeClipboardCompositor::State::deviceRequests{
    setSelection, destroyResource, setPrimarySelection};
const FakeClipboardCompositor::State::SourceRequests FakeClipboardCompositor::State::sourceRequests{offer,
                                                                                                    destroyResource};
const FakeClipboardCompositor::State::OfferRequests FakeClipboardCompositor::State::offerRequests{receive,
                                                                                                  destroyResource};

// The socket is listening before this returns, so a client may connect at once. Everything up to
// the thread's start runs with no other thread in the State.
FakeClipboardCompositor::FakeClipboardCompositor(const std::filesystem::path& socket, Setup setup)
    : state_(std::make_unique<State>()) {
    state_->socket = socket;
    state_->text = std::move(setup.text);
    state_->display = wl_display_create();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path less its terminator, 107 characters on Linux; the zeroed struct
    // supplies the terminator.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // Once wl_display_add_socket_fd succeeds the display owns the descriptor and closes it, so it
    // is closed by hand only when a step here fails.
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0 || wl_display_add_socket_fd(state_->display, listening) != 0) {
        if (listening >= 0) ::close(listening);
        wl_display_destroy(state_->display);
        throw std::runtime_error("cannot listen at " + socket.string());
    }
    // Clients need a seat to ask for a data device, though getDataDevice ignores which one they
    // pass.
    wl_global_create(state_->display, &wl_seat_interface, 1, nullptr, State::bindSeat);
    // Announced in this order, the staging protocol last: the client must choose it all the same.
    if (setup.offersWlr) wl_global_create(state_->display, &state_->wlr.protocol->manager, 2, &state_->wlr, State::bindManager);
    if (setup.offersExt) wl_global_create(state_->display, &state_->ext.protocol->manager, 1, &state_->ext, State::bindManager);
    if (pipe2(state_->dropWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wl_display_destroy(state_->display);
        throw std::runtime_error("no pipe for the compositor's drops");
    }
    state_->dropWatch = wl_event_loop_add_fd(wl_display_get_event_loop(state_->display), state_->dropWake[0],
                                             WL_EVENT_READABLE, State::dropAllClients, state_.get());
    // The raw pointer stays valid because the destructor joins the thread before state_ is
    // released.
    state_->thread = std::thread([state = state_.get()] {
        auto* loop = wl_display_get_event_loop(state->display);
        while (!state->stopping) {
            // The 50 ms limit bounds how long an idle loop takes to notice stopping.
            wl_event_loop_dispatch(loop, 50);
            // Sends the events the handlers have posted.
            wl_display_flush_clients(state->display);
        }
    });
}

FakeClipboardCompositor::~FakeClipboardCompositor() {
    state_->stopping = true;
    // From here on this thread alone uses the display, so it may call libwayland directly.
    state_->thread.join();
    if (state_->dropWatch != nullptr) wl_event_source_remove(state_->dropWatch);
    // wl_display_destroy does not destroy clients; doing it first also runs the resource callbacks
    // that free each Source.
    wl_display_destroy_clients(state_->display);
    wl_display_destroy(state_->display);
    for (const int end : state_->dropWake) ::close(end);
    std::error_code ignored;
    // The display was given a descriptor and not a path, so it leaves the socket file behind. The
    // error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(state_->socket, ignored);
}

// Needs no lock: the path is set before the thread starts and stays unchanged.
const std::filesystem::path& FakeClipboardCompositor::socket() const { return state_->socket; }

std::string FakeClipboardCompositor::boundManager() const {
    std::lock_guard lock(state_->mutex);
    return state_->boundManager;
}

std::vector<std::string> FakeClipboardCompositor::selectionTypes() const {
    std::lock_guard lock(state_->mutex);
    return state_->selectionTypes;
}

// Returns without waiting for the drop. Both values are stored before the byte is written, so
// clients that reconnect after the wake already meet the new count and stall.
void FakeClipboardCompositor::dropClients(int refused, std::chrono::milliseconds stall) {
    state_->refusalStall.store(stall.count());
    state_->refuseNext.store(refused);
    [[maybe_unused]] auto written = ::write(state_->dropWake[1], "x", 1);
}

// Compare two readings to follow reconnections: from 1, dropClients(1, ...) leads to 2 for the
// refused client and 3 for the one that is served.
int FakeClipboardCompositor::dataDevicesMade() const { return state_->devicesMade.load(); }

} // namespace velmora::testing

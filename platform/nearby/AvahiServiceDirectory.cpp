/*
 * Publishes and finds peers on the local network as DNS-SD services through an Avahi client that
 * runs on a thread of its own. publish and browse each return a registration whose constructor
 * loads the library, creates the client and starts the thread; destroying it ends the work. When
 * publishing, client and entry group states drive adding, resetting and renaming the service. When
 * browsing, announced instances are resolved, their TXT records are turned into peers, and a map
 * of instances decides when a peer is lost. Handlers run on the Avahi thread, or on the caller's
 * during construction.
 */
#include "platform/nearby/AvahiServiceDirectory.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProgramLibrary.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>


#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace velmora {

namespace {

const Logger& avahiDirectoryLogger() {
    static const Logger logger("AvahiServiceDirectory");
    return logger;
}

// Avahi's functions this directory calls. Its libraries are opened with the
// first publication, browse or daemon check rather than linked: a launch does
// none, and linked they stayed loaded and partly resident in every session.
#define VELMORA_AVAHI_FUNCTIONS(X)                                                                                     \
    X(address_snprint)                                                                                                 \
    X(alternative_service_name)                                                                                        \
    X(client_errno)                                                                                                    \
    X(client_free)                                                                                                     \
    X(client_get_state)                                                                                                \
    X(client_new)                                                                                                      \
    X(entry_group_add_service)                                                                                         \
    X(entry_group_commit)                                                                                              \
    X(entry_group_get_client)                                                                                          \
    X(entry_group_is_empty)                                                                                            \
    X(entry_group_new)                                                                                                 \
    X(entry_group_reset)                                                                                               \
    X(free)                                                                                                            \
    X(service_browser_get_client)                                                                                      \
    X(service_browser_new)                                                                                             \
    X(service_resolver_free)                                                                                           \
    X(service_resolver_new)                                                                                            \
    X(simple_poll_free)                                                                                                \
    X(simple_poll_get)                                                                                                 \
    X(simple_poll_new)                                                                                                 \
    X(strerror)                                                                                                        \
    X(string_list_find)                                                                                                \
    X(string_list_get_pair)                                                                                            \
    X(threaded_poll_free)                                                                                              \
    X(threaded_poll_get)                                                                                               \
    X(threaded_poll_new)                                                                                               \
    X(threaded_poll_start)                                                                                             \
    X(threaded_poll_stop)

// One typed pointer for each name in the list, so a new Avahi call needs only a new entry there.
// decltype takes the signature from Avahi's headers without creating a link-time reference to the
// function.
struct AvahiFunctions {
#define VELMORA_AVAHI_MEMBER(name) decltype(&::avahi_##name) name = nullptr;
    VELMORA_AVAHI_FUNCTIONS(VELMORA_AVAHI_MEMBER)
#undef VELMORA_AVAHI_MEMBER
};

// All of them from `library` (libavahi-client, which brings libavahi-common),
// or none with `failure` saying why. The library stays loaded once opened; a
// second open only finds it again.
std::optional<AvahiFunctions> avahiFunctions(const std::string& library, std::string& failure) {
    void* handle = ProgramLibrary::openSystemLibrary(library, failure);
    if (handle == nullptr) return std::nullopt;
    AvahiFunctions functions;
    bool complete = true;
#define VELMORA_AVAHI_RESOLVE(name)                                                                                    \
    complete = ProgramLibrary::resolve(handle, "avahi_" #name, functions.name) && complete;
    // resolve stands left of && in the macro, so every name is looked up even after one has
    // failed.
    VELMORA_AVAHI_FUNCTIONS(VELMORA_AVAHI_RESOLVE)
#undef VELMORA_AVAHI_RESOLVE
    if (!complete) {
        failure = library + " lacks a function this program calls";
        return std::nullopt;
    }
    return functions;
}

std::string avahiUnavailable(const std::string& failure) { return "the Avahi library is not available: " + failure; }

// One Avahi client on its own thread. Subclasses do their work in the client's
// callbacks, which run on that thread (or, for the first one, inside start()).
class AvahiClientRegistration : public NearbyDirectoryRegistration {
public:
    // loadFailure_ is declared before avahi_ and so is already constructed when avahiFunctions
    // writes the reason into it; swapping the two members would break this.
    AvahiClientRegistration(const std::string& library, NearbyServiceDirectory::FailureHandler onFailure)
        : avahi_(avahiFunctions(library, loadFailure_)), onFailure_(std::move(onFailure)) {}

    ~AvahiClientRegistration() override {
        stopThread();
        // Frees the client's entry groups, browsers and resolvers too.
        if (client_ != nullptr) avahi_->client_free(client_);
        // The client uses this loop for its watches and timeouts, so the loop may only be freed
        // after it.
        if (poll_ != nullptr) avahi_->threaded_poll_free(poll_);
    }

protected:
    // Creates the client and starts its thread; a failure is reported at once.
    void start() {
        // Failures in this method reach onFailure_ on the calling thread, from within the
        // subclass's constructor. Whatever poll_ and client_ hold by then stays in place for the
        // destructor to release.
        if (!avahi_) {
            fail(avahiUnavailable(loadFailure_));
            return;
        }
        poll_ = avahi_->threaded_poll_new();
        if (poll_ == nullptr) {
            fail("cannot create an Avahi event loop");
            return;
        }
        int error = 0;
        // Avahi calls clientCallback from inside client_new, when client_ is still null. The
        // callback therefore skips clientRunning, and the state is picked up by clientReady below,
        // once the pointer is stored.
        client_ = avahi_->client_new(avahi_->threaded_poll_get(poll_), static_cast<AvahiClientFlags>(0),
                                     &AvahiClientRegistration::clientCallback, this, &error);
        if (client_ == nullptr) {
            fail(std::string("the Avahi daemon is not available: ") + avahi_->strerror(error));
            return;
        }
        if (failed_) return;
        // No lock is needed here because the thread that will run the callbacks does not exist
        // yet.
        clientReady(client_);
        if (failed_) return;
        if (avahi_->threaded_poll_start(poll_) < 0) {
            fail("cannot start the Avahi event loop");
            return;
        }
        threadRunning_ = true;
    }

    // Every subclass calls this first in its destructor: the thread must not run a
    // callback into a subclass that is being destroyed.
    void stopThread() {
        // Avahi wants this called from outside the loop's thread, so a registration must not be
        // destroyed from one of its own handlers while the loop runs. The flag makes the base
        // destructor's second call do nothing.
        if (threadRunning_) avahi_->threaded_poll_stop(poll_);
        threadRunning_ = false;
    }

    // Runs once the client exists, before its thread starts.
    virtual void clientReady(AvahiClient* client) = 0;
    // The client reached the running state (again, after a daemon restart or a host name clash).
    virtual void clientRunning(AvahiClient*) {}
    // The host name is being registered or has clashed, so whatever was published under it has to
    // be withdrawn until the client runs again.
    virtual void clientReset() {}

    // Only the first failure reaches the handler. The flag is set before the call, and publish()
    // checks it so that no further service is added.
    void fail(const std::string& reason) {
        if (failed_) return;
        failed_ = true;
        onFailure_(reason);
    }
    bool failed() const { return failed_; }

    // Why Avahi's functions could not be had, when avahi_ is empty.
    std::string loadFailure_;
    const std::optional<AvahiFunctions> avahi_;

private:
    // The context was stored as an AvahiClientRegistration pointer and must be cast back to that
    // same type; the virtual calls then reach the subclass.
    static void clientCallback(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiClientRegistration*>(context);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (self->client_ != nullptr) self->clientRunning(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            self->clientReset();
            break;
        case AVAHI_CLIENT_FAILURE:
            self->fail(std::string("the Avahi daemon failed: ") +
                       self->avahi_->strerror(self->avahi_->client_errno(client)));
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    NearbyServiceDirectory::FailureHandler onFailure_;
    AvahiThreadedPoll* poll_{nullptr};
    AvahiClient* client_{nullptr};
    bool threadRunning_{false};
    bool failed_{false};
};

// Keeps one service announced in a single entry group. publish() is reached from three places
// (client ready, client running again, name clash) and adds the service only when the group is
// empty, so a repeated running state does not add it twice.
class AvahiPublication final : public AvahiClientRegistration {
public:
    AvahiPublication(const std::string& library, std::string type, const NearbyPeerID& peer, std::uint16_t port,
                     NearbyServiceDirectory::FailureHandler onFailure)
        : AvahiClientRegistration(library, std::move(onFailure)), type_(std::move(type)), peer_(peer), port_(port),
          name_(peer.displayName()) {
        // Called here rather than in the base so that the overrides and all members are in place
        // before the first callback.
        start();
    }

    ~AvahiPublication() override { stopThread(); }

private:
    void clientReady(AvahiClient* client) override {
        // If the client is still registering its host name, nothing is published yet;
        // clientRunning does it when the state changes.
        if (avahi_->client_get_state(client) == AVAHI_CLIENT_S_RUNNING) publish(client);
    }
    void clientRunning(AvahiClient* client) override { publish(client); }
    void clientReset() override {
        // Resetting empties the group but keeps it, which lets the next publish() pass its
        // emptiness check. group_ is still null if this comes from within client_new.
        if (group_ != nullptr) avahi_->entry_group_reset(group_);
    }

    void publish(AvahiClient* client) {
        if (failed()) return;
        if (group_ == nullptr) {
            group_ = avahi_->entry_group_new(client, &AvahiPublication::groupCallback, this);
            if (group_ == nullptr) {
                fail(std::string("cannot create an Avahi entry group: ") +
                     avahi_->strerror(avahi_->client_errno(client)));
                return;
            }
        }
        if (!avahi_->entry_group_is_empty(group_)) return;
        // The TXT records carry the unaltered display name, so a peer whose service had to be
        // renamed still shows its own name to browsers.
        const std::string nameRecord = "name=" + peer_.displayName();
        const std::string idRecord = "id=" + peer_.instanceID();
        for (;;) {
            // No interface, protocol, domain or host is fixed, so Avahi announces on all
            // interfaces under the machine's own host name. The last nullptr ends the variable
            // list of TXT strings.
            const int added = avahi_->entry_group_add_service(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0), name_.c_str(),
                type_.c_str(), nullptr, nullptr, port_, nameRecord.c_str(), idRecord.c_str(), nullptr);
            // This clash is with a service on the same machine and is known at once; one with
            // another machine shows up later in groupCallback.
            if (added == AVAHI_ERR_COLLISION) {
                pickAlternativeName();
                continue;
            }
            if (added < 0) {
                fail(std::string("cannot publish the service: ") + avahi_->strerror(added));
                return;
            }
            break;
        }
        // Commit only starts the registration. Its outcome arrives in groupCallback.
        if (const int committed = avahi_->entry_group_commit(group_); committed < 0) {
            fail(std::string("cannot publish the service: ") + avahi_->strerror(committed));
        }
    }

    // Avahi's helper derives the next candidate from the current name, so repeated clashes move on
    // instead of retrying one name. If it returns null, the fallback turns "Desk" into "Desk 2",
    // then "Desk 2 2".
    void pickAlternativeName() {
        char* alternative = avahi_->alternative_service_name(name_.c_str());
        if (alternative == nullptr) {
            name_ += " 2";
            return;
        }
        name_ = alternative;
        // The string was allocated by Avahi and has to go back through its own free, after the
        // copy into name_.
        avahi_->free(alternative);
    }

    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* context) {
        auto* self = static_cast<AvahiPublication*>(context);
        switch (state) {
        case AVAHI_ENTRY_GROUP_COLLISION:
            // The order matters: the new name must be in name_ before publish() reads it, and the
            // group must be emptied or publish() would return at once.
            self->pickAlternativeName();
            self->avahi_->entry_group_reset(group);
            self->publish(self->avahi_->entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->fail(std::string("the service could not be published: ") +
                       self->avahi_->strerror(self->avahi_->client_errno(self->avahi_->entry_group_get_client(group))));
            break;
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            avahiDirectoryLogger().info("published {} as {}", {pub(self->type_), pub(self->name_)});
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    std::string type_;
    NearbyPeerID peer_;
    std::uint16_t port_{0};
    std::string name_;
    AvahiEntryGroup* group_{nullptr};
};

// The value of `key` in a TXT record, when present once with a value.
std::optional<std::string> txtValue(const AvahiFunctions& avahi, AvahiStringList* txt, const char* key) {
    AvahiStringList* item = avahi.string_list_find(txt, key);
    if (item == nullptr) return std::nullopt;
    char* foundKey = nullptr;
    char* value = nullptr;
    std::size_t size = 0;
    if (avahi.string_list_get_pair(item, &foundKey, &value, &size) < 0) return std::nullopt;
    std::optional<std::string> result;
    // Avahi gives a null value for a bare key without "=", which yields nullopt here, whereas
    // "id=" yields an empty string. The explicit size keeps embedded zero bytes.
    if (value != nullptr) result = std::string(value, size);
    avahi.free(foundKey);
    avahi.free(value);
    return result;
}

// Turns announced instances into found and lost peers. The same peer can be announced several
// times, for instance over IPv4 and IPv6 on one interface, so instances_ holds one entry for each
// and onLost_ fires when the last one goes. onFound_ fires for each accepted instance and so may
// repeat a peer with a different endpoint.
class AvahiBrowse final : public AvahiClientRegistration {
public:
    AvahiBrowse(const std::string& library, std::string type, const NearbyPeerID& self,
                NearbyServiceDirectory::FoundHandler onFound, NearbyServiceDirectory::LostHandler onLost,
                NearbyServiceDirectory::FailureHandler onFailure)
        : AvahiClientRegistration(library, std::move(onFailure)), type_(std::move(type)), self_(self),
          onFound_(std::move(onFound)), onLost_(std::move(onLost)) {
        start();
    }

    ~AvahiBrowse() override { stopThread(); }

private:
    // An announced instance: interface, protocol, name, domain.
    using InstanceKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;

    void clientReady(AvahiClient* client) override {
        // Browsing covers all interfaces and both protocols in the default domain. Unlike
        // publishing, it does not wait for the running state.
        browser_ = avahi_->service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), nullptr,
                                               static_cast<AvahiLookupFlags>(0), &AvahiBrowse::browseCallback, this);
        if (browser_ == nullptr) {
            fail(std::string("cannot browse for the service: ") + avahi_->strerror(avahi_->client_errno(client)));
        }
    }

    static void browseCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                               AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            // The resolver frees itself in its callback (or with the client).
            if (self->avahi_->service_resolver_new(self->avahi_->service_browser_get_client(browser), interface,
                                                   protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                                   static_cast<AvahiLookupFlags>(0), &AvahiBrowse::resolveCallback,
                                                   self) == nullptr) {
                avahiDirectoryLogger().notice("cannot resolve a nearby service instance");
            }
            break;
        case AVAHI_BROWSER_REMOVE:
            self->removed({interface, protocol, name, domain});
            break;
        case AVAHI_BROWSER_FAILURE:
            self->fail(std::string("browsing failed: ") + self->avahi_->strerror(self->avahi_->client_errno(
                                                              self->avahi_->service_browser_get_client(browser))));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void resolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiResolverEvent event, const char* name, const char*, const char* domain,
                                const char*, const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                                AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        // Other events, such as a timeout, leave the instance unrecorded, so its later removal is
        // ignored too.
        if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
            // Everything here came from the network: the id must be well formed, the address numeric.
            const auto displayName = txtValue(*self->avahi_, txt, "name");
            const auto instanceID = txtValue(*self->avahi_, txt, "id");
            std::optional<NearbyPeerID> peer;
            if (displayName && instanceID) peer = NearbyPeerID::make(*displayName, *instanceID);
            char host[AVAHI_ADDRESS_STR_MAX] = {};
            self->avahi_->address_snprint(host, sizeof(host), address);
            // Dropped are malformed peers, the peer given as self, whose own announcement browsing
            // can also see, and port 0, to which nothing can connect.
            if (peer && *peer != self->self_ && port != 0) {
                self->instances_.insert_or_assign(InstanceKey{interface, protocol, name, domain}, *peer);
                // An unspecified interface is -1; max turns it into 0, where a bare cast would
                // give 4294967295.
                self->onFound_(*peer, NearbyEndpoint{host, port, static_cast<std::uint32_t>(std::max(interface, 0))});
            }
        }
        // A resolver left alive would keep reporting changes. Freed after its first event,
        // whatever that was, it gives one answer for each announcement.
        self->avahi_->service_resolver_free(resolver);
    }

    void removed(const InstanceKey& key) {
        const auto found = instances_.find(key);
        // Instances that never resolved to an accepted peer have no entry and need no lost report.
        if (found == instances_.end()) return;
        const NearbyPeerID peer = found->second;
        instances_.erase(found);
        // With entries for interface 2 over IPv4 and IPv6, the first removal finds the other entry
        // and returns; the second finds none and reports the peer lost.
        for (const auto& [other, otherPeer] : instances_) {
            if (otherPeer == peer) return;
        }
        onLost_(peer);
    }

    std::string type_;
    NearbyPeerID self_;
    NearbyServiceDirectory::FoundHandler onFound_;
    NearbyServiceDirectory::LostHandler onLost_;
    AvahiServiceBrowser* browser_{nullptr};
    std::map<InstanceKey, NearbyPeerID> instances_{};
};

} // namespace

std::string AvahiServiceDirectory::dnsServiceType(const std::string& serviceType) {
    // "chat" becomes "_chat._tcp", the form DNS-SD uses for a service over TCP.
    return "_" + serviceType + "._tcp";
}

std::unique_ptr<NearbyDirectoryRegistration> AvahiServiceDirectory::publish(const std::string& serviceType,
                                                                            const NearbyPeerID& peer,
                                                                            std::uint16_t port,
                                                                            FailureHandler onFailure) {
    // The registration is returned even if starting failed. In that case onFailure has already run
    // before the caller gets the pointer.
    return std::make_unique<AvahiPublication>(library_, dnsServiceType(serviceType), peer, port, std::move(onFailure));
}

std::unique_ptr<NearbyDirectoryRegistration> AvahiServiceDirectory::browse(const std::string& serviceType,
                                                                           const NearbyPeerID& self,
                                                                           FoundHandler onFound, LostHandler onLost,
                                                                           FailureHandler onFailure) {
    return std::make_unique<AvahiBrowse>(library_, dnsServiceType(serviceType), self, std::move(onFound),
                                         std::move(onLost), std::move(onFailure));
}

AvahiServiceDirectory::AvahiServiceDirectory() : AvahiServiceDirectory("libavahi-client.so.3") {}

AvahiServiceDirectory::AvahiServiceDirectory(std::string library) : library_(std::move(library)) {}

// Goes through the same first steps as a registration, but with a loop that is never run:
// client_new contacts the daemon itself before it returns. nullopt means that the library loaded
// and the daemon answered.
std::optional<std::string> AvahiServiceDirectory::unavailableReason() const {
    std::string failure;
    const auto functions = avahiFunctions(library_, failure);
    if (!functions) return avahiUnavailable(failure);
    AvahiSimplePoll* poll = functions->simple_poll_new();
    if (poll == nullptr) return std::string("cannot create an Avahi event loop");
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the client is only made when the daemon answers.
    AvahiClient* client = functions->client_new(
        functions->simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
        [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
    std::optional<std::string> reason;
    if (client == nullptr) {
        reason = std::string("no Avahi daemon answers on this machine (") + functions->strerror(error) + ")";
    } else {
        functions->client_free(client);
    }
    functions->simple_poll_free(poll);
    return reason;
}

// Nothing is cached: each call connects afresh, so the answer is current but costs an exchange
// with the daemon.
bool AvahiServiceDirectory::isDaemonReachable() { return !AvahiServiceDirectory().unavailableReason().has_value(); }

} // namespace velmora

#undef VELMORA_AVAHI_FUNCTIONS

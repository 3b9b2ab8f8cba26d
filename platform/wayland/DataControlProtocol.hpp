#pragma once

#include <wayland-client-core.h>

#include <cstdint>

namespace velmora::wayland {

// The clipboard-manager protocols, which let a client without keyboard focus
// see and set a seat's selection: the staging ext_data_control_v1 and wlroots'
// zwlr_data_control_unstable_v1. Both have the same four interfaces with the
// same requests and events in the same order, so one table describes either
// and one code path drives both:
//
//   manager: create_data_source(new source), get_data_device(new device, seat), destroy
//   device:  set_selection(source?), destroy, set_primary_selection(source?)
//            events data_offer(new offer), selection(offer?), finished, primary_selection(offer?)
//   source:  offer(mime), destroy; events send(mime, fd), cancelled
//   offer:   receive(mime, fd), destroy; event offer(mime)
class DataControlProtocol {
public:
    // The staging protocol, preferred where the compositor offers both.
    static const DataControlProtocol& ext();
    // wlroots' protocol (version 2: with the primary selection).
    static const DataControlProtocol& wlr();

    const char* managerName() const { return manager.name; }

    wl_interface manager{};
    wl_interface device{};
    wl_interface source{};
    wl_interface offer{};

    DataControlProtocol(const DataControlProtocol&) = delete;
    DataControlProtocol& operator=(const DataControlProtocol&) = delete;

private:
    DataControlProtocol(const char* prefix, int version);

    const wl_interface* none_[2] = {nullptr, nullptr};
    const wl_interface* newSource_[1] = {};
    const wl_interface* newDeviceOnSeat_[2] = {};
    const wl_interface* sourceArgument_[1] = {};
    const wl_interface* newOffer_[1] = {};
    const wl_interface* offerArgument_[1] = {};
    wl_message managerRequests_[3] = {};
    wl_message deviceRequests_[3] = {};
    wl_message deviceEvents_[4] = {};
    wl_message sourceRequests_[2] = {};
    wl_message sourceEvents_[2] = {};
    wl_message offerRequests_[2] = {};
    wl_message offerEvents_[1] = {};
    char names_[4][64] = {};
};

// The events of each interface, in the protocol's order; `proxy` is the object
// the event is for, `data` what was given to add*Listener.
struct DataControlDeviceListener {
    // A new offer, before the selection or primary_selection event that names it.
    void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
};

struct DataControlSourceListener {
    // Another client asks for our data as `mimeType`: write it to `fd`, then close it.
    void (*send)(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd);
    // Another selection replaced ours: the source is done.
    void (*cancelled)(void* data, wl_proxy* source);
};

struct DataControlOfferListener {
    void (*offer)(void* data, wl_proxy* offer, const char* mimeType);
};

// The requests, as thin calls over wl_proxy_marshal_flags. The destroy
// requests also free the proxy.
struct DataControl {
    static wl_proxy* createDataSource(const DataControlProtocol& protocol, wl_proxy* manager);
    static wl_proxy* getDataDevice(const DataControlProtocol& protocol, wl_proxy* manager, wl_proxy* seat);
    static void destroyManager(wl_proxy* manager);

    static void setSelection(wl_proxy* device, wl_proxy* source);
    static void destroyDevice(wl_proxy* device);
    static int addDeviceListener(wl_proxy* device, const DataControlDeviceListener* listener, void* data);

    static void offer(wl_proxy* source, const char* mimeType);
    static void destroySource(wl_proxy* source);
    static int addSourceListener(wl_proxy* source, const DataControlSourceListener* listener, void* data);

    static void receive(wl_proxy* offer, const char* mimeType, std::int32_t fd);
    static void destroyOffer(wl_proxy* offer);
    static int addOfferListener(wl_proxy* offer, const DataControlOfferListener* listener, void* data);
};

} // namespace velmora::wayland

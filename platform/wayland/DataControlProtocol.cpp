/*
 * Builds libwayland interface tables for the two clipboard-manager protocols at run time and sends
 * their requests through the library's generic marshaller. A protocol object is needed only to
 * create a source or a device; later calls find the right table through the proxy itself. Request
 * opcodes are indices into the request tables, so the enums and the tables must keep the same
 * order.
 */
#include "platform/wayland/DataControlProtocol.hpp"

#include <wayland-client-protocol.h>

#include <cstdio>

namespace velmora::wayland {

namespace {

// Request opcodes, the same in both protocols.
enum ManagerRequest : std::uint32_t { createDataSourceRequest = 0, getDataDeviceRequest = 1, destroyManagerRequest = 2 };
enum DeviceRequest : std::uint32_t { setSelectionRequest = 0, destroyDeviceRequest = 1 };
enum SourceRequest : std::uint32_t { offerRequest = 0, destroySourceRequest = 1 };
enum OfferRequest : std::uint32_t { receiveRequest = 0, destroyOfferRequest = 1 };

std::uint32_t versionOf(wl_proxy* proxy) { return wl_proxy_get_version(proxy); }

// Listener must hold nothing but function pointers. libwayland keeps the pointer without copying
// the struct, so the listener has to outlive the proxy; the result is -1 if the proxy already has
// one.
template <typename Listener>
int addListener(wl_proxy* proxy, const Listener* listener, void* data) {
    // libwayland calls the listener's members as an array of functions, in event order.
    return wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(listener)), data);
}

} // namespace

// The tables point into this very object, so a copy would refer to the original's members.
DataControlProtocol::DataControlProtocol(const char* prefix, int version) {
    const char* kinds[4] = {"manager", "device", "source", "offer"};
    // With prefix "ext" the first name becomes "ext_data_control_manager_v1"; the names live in
    // the object because wl_interface stores only a pointer.
    for (int i = 0; i < 4; ++i) std::snprintf(names_[i], sizeof names_[i], "%s_data_control_%s_v1", prefix, kinds[i]);

    // Only addresses are taken here, so the four interfaces may still be blank until the end of
    // the constructor.
    newSource_[0] = &source;
    newDeviceOnSeat_[0] = &device;
    newDeviceOnSeat_[1] = &wl_seat_interface;
    sourceArgument_[0] = &source;
    newOffer_[0] = &offer;
    offerArgument_[0] = &offer;
    // The primary selection came with version 2 of wlroots' protocol; the staging one had it from
    // the start. A signature's leading number is the version the message came with.
    const char* primarySignature = version >= 2 ? "2?o" : "?o";

    // Signature letters: n is a new object, o an existing one, ? allows null, s is a string, h a
    // descriptor. The type array needs an entry for each argument, null for plain values; none_
    // has two, enough for "sh".
    managerRequests_[0] = {"create_data_source", "n", newSource_};
    managerRequests_[1] = {"get_data_device", "no", newDeviceOnSeat_};
    managerRequests_[2] = {"destroy", "", none_};
    deviceRequests_[0] = {"set_selection", "?o", sourceArgument_};
    deviceRequests_[1] = {"destroy", "", none_};
    deviceRequests_[2] = {"set_primary_selection", primarySignature, sourceArgument_};
    deviceEvents_[0] = {"data_offer", "n", newOffer_};
    deviceEvents_[1] = {"selection", "?o", offerArgument_};
    deviceEvents_[2] = {"finished", "", none_};
    deviceEvents_[3] = {"primary_selection", primarySignature, offerArgument_};
    sourceRequests_[0] = {"offer", "s", none_};
    sourceRequests_[1] = {"destroy", "", none_};
    sourceEvents_[0] = {"send", "sh", none_};
    sourceEvents_[1] = {"cancelled", "", none_};
    offerRequests_[0] = {"receive", "sh", none_};
    offerRequests_[1] = {"destroy", "", none_};
    offerEvents_[0] = {"offer", "s", none_};

    // The counts must match the arrays, since libwayland finds messages by opcode within them.
    manager = {names_[0], version, 3, managerRequests_, 0, nullptr};
    device = {names_[1], version, 3, deviceRequests_, 4, deviceEvents_};
    source = {names_[2], 1, 2, sourceRequests_, 2, sourceEvents_};
    offer = {names_[3], 1, 2, offerRequests_, 1, offerEvents_};
}

const DataControlProtocol& DataControlProtocol::ext() {
    // Built on first use and kept at one address until the program exits, as proxies go on
    // pointing at its interfaces.
    static const DataControlProtocol protocol("ext", 1);
    return protocol;
}

const DataControlProtocol& DataControlProtocol::wlr() {
    static const DataControlProtocol protocol("zwlr", 2);
    return protocol;
}

wl_proxy* DataControl::createDataSource(const DataControlProtocol& protocol, wl_proxy* manager) {
    return wl_proxy_marshal_flags(manager, createDataSourceRequest, &protocol.source, versionOf(manager), 0, nullptr);
}

wl_proxy* DataControl::getDataDevice(const DataControlProtocol& protocol, wl_proxy* manager, wl_proxy* seat) {
    // The null holds the place of the new object's id, which libwayland fills in; the seat follows
    // as the second argument of "no".
    return wl_proxy_marshal_flags(manager, getDataDeviceRequest, &protocol.device, versionOf(manager), 0, nullptr,
                                  seat);
}

void DataControl::destroyManager(wl_proxy* manager) {
    // The flag frees the proxy in the same step as sending, so the pointer is dead afterwards.
    wl_proxy_marshal_flags(manager, destroyManagerRequest, nullptr, versionOf(manager), WL_MARSHAL_FLAG_DESTROY);
}

// A null source clears the selection.
void DataControl::setSelection(wl_proxy* device, wl_proxy* source) {
    wl_proxy_marshal_flags(device, setSelectionRequest, nullptr, versionOf(device), 0, source);
}

void DataControl::destroyDevice(wl_proxy* device) {
    wl_proxy_marshal_flags(device, destroyDeviceRequest, nullptr, versionOf(device), WL_MARSHAL_FLAG_DESTROY);
}

int DataControl::addDeviceListener(wl_proxy* device, const DataControlDeviceListener* listener, void* data) {
    return addListener(device, listener, data);
}

// Every type must be offered before the source is passed to setSelection.
void DataControl::offer(wl_proxy* source, const char* mimeType) {
    wl_proxy_marshal_flags(source, offerRequest, nullptr, versionOf(source), 0, mimeType);
}

void DataControl::destroySource(wl_proxy* source) {
    wl_proxy_marshal_flags(source, destroySourceRequest, nullptr, versionOf(source), WL_MARSHAL_FLAG_DESTROY);
}

int DataControl::addSourceListener(wl_proxy* source, const DataControlSourceListener* listener, void* data) {
    return addListener(source, listener, data);
}

// The caller keeps ownership of fd: libwayland duplicates it while marshalling, so it may be
// closed before the flush.
void DataControl::receive(wl_proxy* offer, const char* mimeType, std::int32_t fd) {
    wl_proxy_marshal_flags(offer, receiveRequest, nullptr, versionOf(offer), 0, mimeType, fd);
}

void DataControl::destroyOffer(wl_proxy* offer) {
    wl_proxy_marshal_flags(offer, destroyOfferRequest, nullptr, versionOf(offer), WL_MARSHAL_FLAG_DESTROY);
}

// Call this while handling the data_offer event: the type events come right after it and are
// dropped if no listener is set.
int DataControl::addOfferListener(wl_proxy* offer, const DataControlOfferListener* listener, void* data) {
    return addListener(offer, listener, data);
}

} // namespace velmora::wayland

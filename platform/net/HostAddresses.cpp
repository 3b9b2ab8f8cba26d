/*
 * Turns a host into numeric address text with blocking system calls: a literal IPv4 or IPv6
 * address comes straight back, and a name goes through getaddrinfo, whose list is converted entry
 * by entry.
 */
#include "platform/net/HostAddresses.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace velmora {

std::vector<std::string> systemHostAddresses(const std::string& host) {
    unsigned char literal[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), literal) == 1 || inet_pton(AF_INET6, host.c_str(), literal) == 1) {
        return {host};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo lists an address once per type (stream, datagram, raw);
    // asking for streams cuts those repeats.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) return addresses;
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (entry->ai_family == AF_INET) {
            bytes = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            bytes = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (bytes == nullptr || inet_ntop(entry->ai_family, bytes, text, sizeof text) == nullptr) continue;
        // Repeats are dropped by their text and the first place is kept: A, B, A gives A, B.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    freeaddrinfo(results);
    return addresses;
}

} // namespace velmora

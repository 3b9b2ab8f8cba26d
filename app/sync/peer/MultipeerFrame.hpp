#pragma once

#include "app/sync/MultipeerPairing.hpp"
#include "core/sync/SyncBlob.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// One deletion notice sent to a paired computer: the item, the version the
// deletion applies to and the per-pair witness for that id and version.
// JSON {"id", "version", "witness" (base64)}, all three required.
struct SyncPeerDeletion {
    std::string id{};
    std::int64_t version{};
    Bytes witness{};

    bool operator==(const SyncPeerDeletion&) const = default;
};

// Every message two nearby computers exchange: a JSON object whose "tag"
// names the case, with that case's keys.
//
//   case               tag                 keys
//   blobs              "blobs"             "blobs": [SyncBlob]
//   deletions          "deletions"         "deletions": [SyncPeerDeletion]
//   deletionAck        "deletionAck"       "versions": {id: integer}
//   pullRequest        "pullRequest"       "deviceID"
//   inventory          "inventory"         "blobs": [SyncBlob]
//   ping / pong        "ping" / "pong"     "nonce"
//   holdings           "holdings"          "copies": [{"id", "version", "modifiedAt"}]
//   pairSaltExchange   "pairSaltExchange"  "deviceID", "salt", "publicKey" (left out when absent),
//                                          "role": "showsCode" or "entersCode" (left out when absent)
//   pairHello/pairAck  "pairHello"/...     "deviceID", "sasDigest"
//
// Bytes are standard base64 with padding; a blob's "modifiedAt" is ISO 8601
// in UTC with whole seconds (the fraction is lost on the way). A held copy's
// "modifiedAt" is whole seconds since 1970, an integer: a holdings frame lists
// every copy its sender holds, so it is kept short. The last three
// cases are the pairing handshake, sent before the two computers share a key.
//
// A frame sent between paired computers also carries "counter": the sender's
// frame counter, which the receiver's replay guard checks (see
// MultipeerFrameAuthenticator). Handshake frames never carry one. A decoder
// that does not know the key ignores it, like every other key the case does
// not use.
class MultipeerFrame {
public:
    struct Blobs {
        std::vector<SyncBlob> blobs{};
        bool operator==(const Blobs&) const = default;
    };
    struct Deletions {
        std::vector<SyncPeerDeletion> deletions{};
        bool operator==(const Deletions&) const = default;
    };
    struct DeletionAck {
        std::map<std::string, std::int64_t> versions{};
        bool operator==(const DeletionAck&) const = default;
    };
    struct PullRequest {
        std::string deviceID{};
        bool operator==(const PullRequest&) const = default;
    };
    struct Inventory {
        std::vector<SyncBlob> blobs{};
        bool operator==(const Inventory&) const = default;
    };
    struct Ping {
        std::string nonce{};
        bool operator==(const Ping&) const = default;
    };
    struct Pong {
        std::string nonce{};
        bool operator==(const Pong&) const = default;
    };
    // The copies the sender holds, each as the id, version and time that tell
    // whether it is the same copy as another (SyncBlobMetadata::logicallySameAs).
    // Decoded copies carry nothing else.
    struct Holdings {
        std::vector<SyncBlobMetadata> copies{};
        bool operator==(const Holdings&) const = default;
    };
    struct PairSaltExchange {
        std::string deviceID{};
        Bytes salt{};
        std::optional<Bytes> publicKey{};
        // The sender's side of the pairing: the computer showing the code (advertiser) or the one
        // it is typed on (browser). A computer of the older protocol sends none (its decoder
        // ignores the key), and one read with a value this side does not know has none either.
        std::optional<MultipeerPairingRole> role{};
        bool operator==(const PairSaltExchange&) const = default;
    };
    struct PairHello {
        std::string deviceID{};
        Bytes sasDigest{};
        bool operator==(const PairHello&) const = default;
    };
    struct PairAck {
        std::string deviceID{};
        Bytes sasDigest{};
        bool operator==(const PairAck&) const = default;
    };

    using Value = std::variant<Blobs, Deletions, DeletionAck, PullRequest, Inventory, Ping, Pong, Holdings,
                               PairSaltExchange, PairHello, PairAck>;

    // The key under which a sync frame carries its counter.
    static constexpr const char* counterKey = "counter";

    // From any case, so a case converts to a frame where one is expected.
    template <typename Case>
    requires std::is_constructible_v<Value, Case&&> MultipeerFrame(Case&& payload)
        : value(std::forward<Case>(payload)) {}

    Value value;

    bool operator==(const MultipeerFrame&) const = default;

    // True for pairSaltExchange, pairHello and pairAck.
    bool isPairingHandshake() const;
    // The case's tag string.
    std::string_view tag() const;

    // The JSON body. Throws FoundationJSONWriter::EncodingError for text that
    // is not UTF-8 and std::invalid_argument for a date ISO 8601 cannot hold.
    Bytes encoded() const;
    // The JSON body with the sender's counter; a handshake frame throws
    // std::logic_error, since it never carries one.
    Bytes encoded(std::uint64_t counter) const;

    struct DecodedBody;
    // Throws DecodingError when the body is not a JSON object, "tag" is missing
    // or not exactly one of the eleven tags (case-sensitive), a key the case needs
    // is missing or of the wrong type, or "counter" is present but not a
    // non-negative integer. A null "publicKey" counts as absent, and so does a
    // "role" that is not one of the two strings.
    static DecodedBody decodeBody(std::span<const std::uint8_t> body);
    static MultipeerFrame decode(std::span<const std::uint8_t> body);
};

struct MultipeerFrame::DecodedBody {
    MultipeerFrame frame;
    std::optional<std::uint64_t> counter{};
};

} // namespace velmora

#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The failure of a transport call, and so of a pass. what() is the
// user-facing description; only description is offered (no reason, recovery
// suggestion or help anchor). Build one with the named factories.
class SyncTransportError : public std::runtime_error {
public:
    enum class Case {
        untrustedServerCertificate,
        unreachable,
        rejected,
        malformedResponse,
        corruptOrInvalidAsset,
        itemsTooLarge,
        inboundApplySystemicFailure,
        accountStorageQuotaExceeded,
        notConfigured,
        authenticationFailed,
        cancelled,
        storageQuotaExceeded,
        clientUpgradeRequired,
    };

    static SyncTransportError untrustedServerCertificate(std::string fingerprintSHA256, std::string host);
    static SyncTransportError unreachable(std::string detail, std::optional<double> retryAfter = std::nullopt);
    static SyncTransportError rejected(int statusCode, std::string detail);
    static SyncTransportError malformedResponse(std::string detail);
    static SyncTransportError corruptOrInvalidAsset(std::string detail);
    static SyncTransportError itemsTooLarge(std::int64_t count, std::int64_t limitBytes);
    static SyncTransportError inboundApplySystemicFailure(std::int64_t count);
    static SyncTransportError accountStorageQuotaExceeded(std::int64_t limitBytes);
    static SyncTransportError notConfigured();
    static SyncTransportError authenticationFailed();
    static SyncTransportError cancelled();
    static SyncTransportError storageQuotaExceeded();
    static SyncTransportError clientUpgradeRequired();

    Case errorCase() const { return case_; }
    const std::string& fingerprintSHA256() const { return fingerprintSHA256_; }
    const std::string& host() const { return host_; }
    const std::string& detail() const { return detail_; }
    std::optional<double> retryAfter() const { return retryAfter_; }
    int statusCode() const { return statusCode_; }
    std::int64_t count() const { return count_; }
    std::int64_t limitBytes() const { return limitBytes_; }

    std::string errorDescription() const { return what(); }
    // Whether a pass that failed with this error is tried again by itself.
    bool isRetryable() const;
    // Any error that is not a SyncTransportError is retryable.
    static bool isRetryable(const std::exception& error);

    friend bool operator==(const SyncTransportError& lhs, const SyncTransportError& rhs);

private:
    struct Fields {
        Case errorCase{Case::notConfigured};
        std::string fingerprintSHA256{};
        std::string host{};
        std::string detail{};
        std::optional<double> retryAfter{};
        int statusCode{};
        std::int64_t count{};
        std::int64_t limitBytes{};
    };
    explicit SyncTransportError(Fields fields);
    static std::string describe(const Fields& fields);

    Case case_;
    std::string fingerprintSHA256_;
    std::string host_;
    std::string detail_;
    std::optional<double> retryAfter_;
    int statusCode_;
    std::int64_t count_;
    std::int64_t limitBytes_;
};

} // namespace velmora

#pragma once

#include "platform/keychain/KeychainSeam.hpp"
#include "platform/runtime/Mutex.hpp"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace velmora {

// Keeps items in memory: for tests and the --testing mode. Faults can be
// planned per operation so that callers' error paths can be exercised.
class MemoryKeychainSeam final : public KeychainSeam {
public:
    enum class Operation { add, update, read, attributes, remove, accounts };

    KeychainStatus add(const KeychainItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const Bytes& newData) override;
    KeychainReadResult read(const KeychainQuery& query) override;
    KeychainReadResult attributes(const KeychainQuery& query) override;
    KeychainStatus remove(const KeychainQuery& query) override;
    KeychainListResult accounts(const std::string& service, KeychainHome home) override;

    // The next `count` calls of `operation` answer `status` and change nothing.
    // A later plan for the same operation replaces the one left.
    void failNext(Operation operation, KeychainStatus status, int count = 1);
    // Calls of `operation` so far, failed ones included.
    int callCount(Operation operation) const;
    // Items held, in every home.
    std::size_t itemCount() const;

private:
    using Key = std::tuple<KeychainHome, std::string, std::string>;
    struct PlannedFault {
        KeychainStatus status = KeychainStatus::success;
        int remaining = 0;
    };

    static Key keyOf(const KeychainQuery& query) { return {query.home, query.service, query.account}; }
    // Counts the call and answers the planned fault, if any (success otherwise). Holds mutex_.
    KeychainStatus enter(Operation operation) REQUIRES(mutex_);
    KeychainReadResult lookup(const KeychainQuery& query, Operation operation, bool withData);

    mutable Mutex mutex_;
    std::map<Key, KeychainItem> items_ GUARDED_BY(mutex_);
    std::map<Operation, PlannedFault> faults_ GUARDED_BY(mutex_);
    std::map<Operation, int> calls_ GUARDED_BY(mutex_);
};

} // namespace velmora

#pragma once

#include "core/sync/InMemorySyncBlobStore.hpp"
#include "core/sync/InMemorySyncPassClock.hpp"
#include "core/sync/InMemorySyncRemote.hpp"
#include "core/sync/InMemorySyncTransport.hpp"
#include "core/sync/SyncEngine.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

inline Bytes syncText(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline SymmetricKey syncTestKey(std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(32, fill);
    return SymmetricKey(bytes);
}

// One computer taking part in sync: its history, its transport to the shared
// server, its retry ledger (3 attempts, 60 s, 300 s) and pass clock.
struct SyncTestDevice {
    std::string deviceID{};
    std::shared_ptr<InMemorySyncBlobStore> store{};
    std::shared_ptr<InMemorySyncTransport> transport{};
    std::shared_ptr<SyncItemRetryLedger> ledger{};
    std::shared_ptr<InMemorySyncPassClock> passClock{};
    bool usesPassClock{true};
};

struct TwoDevicesOptions {
    bool inlinePayloads{};
    std::optional<int> maxDeleteBatchSize{};
};

// Two computers and one server, driven step by step on a manual executor
// whose clock is also the devices' clock.
class TwoDevicesOneServer {
public:
    using Options = TwoDevicesOptions;

    explicit TwoDevicesOneServer(Options options = {})
        : executor_(std::make_unique<ManualExecutor>(clock_)), remote(std::make_shared<InMemorySyncRemote>(*executor_)),
          vaultKey(syncTestKey(0x5A)), a(makeDevice("device-A", options)), b(makeDevice("device-B", options)) {}

    ~TwoDevicesOneServer() {
        // Calls left hanging are dropped with the executor, before the engines
        // and stores they point at go.
        executor_.reset();
    }

    Date now() const { return Date::fromTimePoint(clock_.wallNow()); }
    ManualExecutor& executor() { return *executor_; }
    void advance(double seconds) {
        executor_->advance(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }

    SyncRemoteDeletionTrust accountTrust() const {
        return SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness(vaultKey));
    }

    // Starts a pass of `device` without running it.
    JoinHandle<SyncOutcome> start(SyncTestDevice& device, SyncEngineOptions options = {},
                                  std::optional<SyncRemoteDeletionTrust> trust = std::nullopt) {
        auto engine =
            std::make_shared<SyncEngine>(*executor_, device.transport, device.store, trust ? *trust : accountTrust(),
                                         device.usesPassClock ? device.passClock : nullptr, device.ledger, options);
        engines_.push_back(engine);
        return spawn(*executor_, engine->sync());
    }

    // Runs a whole pass; fails the test when it throws.
    SyncOutcome pass(SyncTestDevice& device, std::optional<SyncRemoteDeletionTrust> trust = std::nullopt) {
        auto handle = start(device, {}, std::move(trust));
        executor_->runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        if (!handle.isDone()) return {};
        return handle.result();
    }

    // Runs a whole pass that is expected to throw, and gives its error.
    std::exception_ptr failingPass(SyncTestDevice& device) {
        auto handle = start(device);
        executor_->runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        try {
            handle.result();
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the pass did not fail";
        return nullptr;
    }

private:
    SyncTestDevice makeDevice(const std::string& id, Options options) {
        SyncTestDevice device;
        device.deviceID = id;
        auto nowSource = [this] { return now(); };
        device.store = std::make_shared<InMemorySyncBlobStore>(id, nowSource);
        device.transport = std::make_shared<InMemorySyncTransport>(
            remote, id, nowSource, SyncDeletionWitness(vaultKey),
            InMemorySyncTransport::Options{options.inlinePayloads, options.maxDeleteBatchSize});
        device.ledger = std::make_shared<SyncItemRetryLedger>(3, 60.0, 300.0, nowSource);
        device.passClock = std::make_shared<InMemorySyncPassClock>();
        return device;
    }

    ManualClock clock_;
    std::vector<std::shared_ptr<SyncEngine>> engines_;
    std::unique_ptr<ManualExecutor> executor_;

public:
    std::shared_ptr<InMemorySyncRemote> remote;
    SymmetricKey vaultKey;
    SyncTestDevice a;
    SyncTestDevice b;
};

template <typename E>
E errorOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E& typed) {
        return typed;
    } catch (...) {
    }
    throw std::logic_error("not the expected error type");
}

} // namespace velmora::testing

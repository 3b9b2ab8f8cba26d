#include "platform/keychain/MemoryKeychainSeam.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Operation = MemoryKeychainSeam::Operation;

KeychainItem itemAt(const std::string& account, Bytes data) {
    KeychainItem item;
    item.query = {"com.velmora.encryption.data", account, KeychainHome::login, false};
    item.data = std::move(data);
    return item;
}

class MemoryKeychainSeamTest : public ::testing::Test {
protected:
    MemoryKeychainSeam seam_;
    KeychainItem stored_ = itemAt("stored", {1, 2, 3});
    void SetUp() override { ASSERT_EQ(seam_.add(stored_), KeychainStatus::success); }
};

TEST_F(MemoryKeychainSeamTest, PlannedFaultsAnswerTheirStatusForTheNextCallsOnlyAndChangeNothing) {
    struct Case {
        Operation operation;
        KeychainStatus status;
        std::function<KeychainStatus()> call;
    };
    const std::vector<Case> cases = {
        {Operation::add, KeychainStatus::interactionNotAllowed,
         [&] { return seam_.add(itemAt("new", {9})); }},
        {Operation::update, KeychainStatus::authFailed, [&] { return seam_.update(stored_.query, {7}); }},
        {Operation::read, KeychainStatus::userCanceled, [&] { return seam_.read(stored_.query).status; }},
        {Operation::attributes, KeychainStatus::interactionNotAllowed,
         [&] { return seam_.attributes(stored_.query).status; }},
        {Operation::remove, KeychainStatus::missingEntitlement, [&] { return seam_.remove(stored_.query); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(keychainStatusName(c.status));
        seam_.failNext(c.operation, c.status, 2);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(seam_.itemCount(), 1u);
        EXPECT_EQ(seam_.read(stored_.query).item.value_or(KeychainItem{}).data, stored_.data)
            << "a failed call leaves the items as they were";
        const KeychainStatus third = c.call();
        EXPECT_NE(third, c.status) << "the plan covers two calls only";
        // Put the items back as they were for the next case.
        seam_.remove(itemAt("new", {}).query);
        seam_.remove(stored_.query);
        ASSERT_EQ(seam_.add(stored_), KeychainStatus::success);
    }
}

TEST_F(MemoryKeychainSeamTest, ANewPlanReplacesTheRestOfTheOldOneAndACountOfZeroCancelsIt) {
    seam_.failNext(Operation::read, KeychainStatus::authFailed, 5);
    seam_.failNext(Operation::read, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(seam_.read(stored_.query).status, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(seam_.read(stored_.query).status, KeychainStatus::success);

    seam_.failNext(Operation::read, KeychainStatus::authFailed, 3);
    seam_.failNext(Operation::read, KeychainStatus::authFailed, 0);
    EXPECT_EQ(seam_.read(stored_.query).status, KeychainStatus::success);
}

TEST_F(MemoryKeychainSeamTest, CountsEveryCallPerOperationFailedOnesIncluded) {
    seam_.failNext(Operation::read, KeychainStatus::interactionNotAllowed);
    seam_.read(stored_.query);
    seam_.read(itemAt("missing", {}).query);
    seam_.remove(stored_.query);
    EXPECT_EQ(seam_.callCount(Operation::add), 1);
    EXPECT_EQ(seam_.callCount(Operation::read), 2);
    EXPECT_EQ(seam_.callCount(Operation::remove), 1);
    EXPECT_EQ(seam_.callCount(Operation::update), 0);
    EXPECT_EQ(seam_.callCount(Operation::attributes), 0);
}

TEST(KeychainStatusTest, NamesCarryTheCodeAndUnnamedCodesStillPrint) {
    EXPECT_EQ(keychainStatusName(KeychainStatus::itemNotFound), "errSecItemNotFound (-25300)");
    EXPECT_EQ(keychainStatusName(static_cast<KeychainStatus>(-67671)), "OSStatus -67671");
}

} // namespace
} // namespace velmora

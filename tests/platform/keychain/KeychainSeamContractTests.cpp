// The behaviour every KeychainSeam shares, run against memory and against a
// real Secret Service (skipped when the session has no private keyring).
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "KeychainTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

template <typename Seam>
std::optional<std::string> unavailableReason() {
    if constexpr (std::is_same_v<Seam, SecretServiceKeychainSeam>) return testing::keyringUnavailableReason();
    return std::nullopt;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

template <typename Seam>
class KeychainSeamContract : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = unavailableReason<Seam>()) GTEST_SKIP() << *reason;
    }

    void TearDown() override {
        for (const auto& query : used_) seam_.remove(query);
    }

    KeychainQuery query(std::string account, KeychainHome home = KeychainHome::login, std::string serviceSuffix = "") {
        KeychainQuery query{service_ + serviceSuffix, std::move(account), home, false};
        used_.push_back(query);
        return query;
    }

    KeychainItem item(KeychainQuery query, Bytes data) {
        KeychainItem item;
        item.query = std::move(query);
        item.data = std::move(data);
        return item;
    }

    Seam seam_;
    std::string service_ = testing::uniqueTestService();
    std::vector<KeychainQuery> used_;
};

using Implementations = ::testing::Types<MemoryKeychainSeam, SecretServiceKeychainSeam>;
TYPED_TEST_SUITE(KeychainSeamContract, Implementations);

TYPED_TEST(KeychainSeamContract, AddedItemReadsBackWithItsAttributes) {
    KeychainItem added = this->item(this->query("master-key-v1", KeychainHome::dataProtection), bytesOf("key bytes"));
    added.accessGroup = "H7XK2M9PLW.com.velmora.app";
    added.synchronizable = true;
    ASSERT_EQ(this->seam_.add(added), KeychainStatus::success);

    auto read = this->seam_.read(added.query);
    ASSERT_EQ(read.status, KeychainStatus::success);
    ASSERT_TRUE(read.item);
    EXPECT_EQ(read.item->data, bytesOf("key bytes"));
    EXPECT_EQ(read.item->query.service, added.query.service);
    EXPECT_EQ(read.item->query.account, "master-key-v1");
    EXPECT_EQ(read.item->query.home, KeychainHome::dataProtection);
    EXPECT_EQ(read.item->accessGroup, "H7XK2M9PLW.com.velmora.app");
    EXPECT_TRUE(read.item->synchronizable);

    auto attributes = this->seam_.attributes(added.query);
    ASSERT_EQ(attributes.status, KeychainStatus::success);
    ASSERT_TRUE(attributes.item);
    EXPECT_TRUE(attributes.item->data.empty()) << "attributes never carry the secret";
    EXPECT_EQ(attributes.item->accessGroup, "H7XK2M9PLW.com.velmora.app");
    EXPECT_TRUE(attributes.item->synchronizable);
}

TYPED_TEST(KeychainSeamContract, ItemWithoutAccessGroupReadsBackWithout) {
    const auto query = this->query("pointer");
    ASSERT_EQ(this->seam_.add(this->item(query, bytesOf("v1"))), KeychainStatus::success);
    auto read = this->seam_.read(query);
    ASSERT_EQ(read.status, KeychainStatus::success);
    EXPECT_EQ(read.item->accessGroup, std::nullopt);
    EXPECT_FALSE(read.item->synchronizable);
}

TYPED_TEST(KeychainSeamContract, AddingAnExistingItemIsADuplicateAndKeepsTheStoredValue) {
    const auto query = this->query("signing-key");
    ASSERT_EQ(this->seam_.add(this->item(query, bytesOf("first"))), KeychainStatus::success);
    EXPECT_EQ(this->seam_.add(this->item(query, bytesOf("second"))), KeychainStatus::duplicateItem);
    EXPECT_EQ(this->seam_.read(query).item->data, bytesOf("first"));
}

TYPED_TEST(KeychainSeamContract, UpdateReplacesOnlyTheData) {
    auto original = this->item(this->query("chain-tip"), bytesOf("old"));
    original.accessGroup = "group";
    ASSERT_EQ(this->seam_.add(original), KeychainStatus::success);

    ASSERT_EQ(this->seam_.update(original.query, bytesOf("new")), KeychainStatus::success);

    auto read = this->seam_.read(original.query);
    ASSERT_EQ(read.status, KeychainStatus::success);
    EXPECT_EQ(read.item->data, bytesOf("new"));
    EXPECT_EQ(read.item->accessGroup, "group");
}

TYPED_TEST(KeychainSeamContract, RemovedItemIsGone) {
    const auto query = this->query("inventory");
    ASSERT_EQ(this->seam_.add(this->item(query, bytesOf("x"))), KeychainStatus::success);
    ASSERT_EQ(this->seam_.remove(query), KeychainStatus::success);
    EXPECT_EQ(this->seam_.read(query).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.remove(query), KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.add(this->item(query, bytesOf("again"))), KeychainStatus::success)
        << "a removed item can be added anew";
}

TYPED_TEST(KeychainSeamContract, EveryCallOnAMissingItemAnswersItemNotFound) {
    const auto query = this->query("never-stored");
    const auto read = this->seam_.read(query);
    EXPECT_EQ(read.status, KeychainStatus::itemNotFound);
    EXPECT_FALSE(read.item);
    EXPECT_EQ(this->seam_.attributes(query).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.update(query, bytesOf("x")), KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.remove(query), KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.read(query).status, KeychainStatus::itemNotFound) << "update must not have created it";
}

TYPED_TEST(KeychainSeamContract, ArbitraryBytesRoundTrip) {
    Bytes everyByte;
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<std::uint8_t>(i));
    Bytes large(64 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>((i * 131 + 7) % 256);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"nul bytes", {0x00, 0x41, 0x00, 0x00, 0x42, 0x00}},
        {"invalid utf-8", {0xff, 0xfe, 0xc3, 0x28, 0x80}},
        {"every byte value", everyByte},
        {"64 KiB", large},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const auto query = this->query("bytes-" + name);
        ASSERT_EQ(this->seam_.add(this->item(query, data)), KeychainStatus::success);
        EXPECT_EQ(this->seam_.read(query).item.value_or(KeychainItem{}).data, data);

        Bytes updated = data;
        updated.push_back(0x00);
        ASSERT_EQ(this->seam_.update(query, updated), KeychainStatus::success);
        EXPECT_EQ(this->seam_.read(query).item.value_or(KeychainItem{}).data, updated);
    }
}

TYPED_TEST(KeychainSeamContract, TheTwoHomesHoldSeparateItems) {
    const auto login = this->query("key", KeychainHome::login);
    const auto dataProtection = this->query("key", KeychainHome::dataProtection);
    ASSERT_EQ(this->seam_.add(this->item(login, bytesOf("login copy"))), KeychainStatus::success);
    EXPECT_EQ(this->seam_.read(dataProtection).status, KeychainStatus::itemNotFound);
    ASSERT_EQ(this->seam_.add(this->item(dataProtection, bytesOf("data-protection copy"))), KeychainStatus::success);

    ASSERT_EQ(this->seam_.remove(login), KeychainStatus::success);
    EXPECT_EQ(this->seam_.read(login).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(this->seam_.read(dataProtection).item.value_or(KeychainItem{}).data, bytesOf("data-protection copy"));
}

TYPED_TEST(KeychainSeamContract, ServiceAndAccountNeverRunTogether) {
    const auto first = this->query("BC", KeychainHome::login, ".A");
    const auto second = this->query("C", KeychainHome::login, ".AB");
    ASSERT_EQ(this->seam_.add(this->item(first, bytesOf("one"))), KeychainStatus::success);
    ASSERT_EQ(this->seam_.add(this->item(second, bytesOf("two"))), KeychainStatus::success);
    EXPECT_EQ(this->seam_.read(first).item.value_or(KeychainItem{}).data, bytesOf("one"));
    EXPECT_EQ(this->seam_.read(second).item.value_or(KeychainItem{}).data, bytesOf("two"));
}

TYPED_TEST(KeychainSeamContract, TextsTheKeyringCannotHoldAreRefusedAsBadParameters) {
    auto badAccount = this->query(std::string("acc\xff", 4));
    auto nulService = this->query("account");
    nulService.service += std::string("\0x", 2);
    for (const auto& query : {badAccount, nulService}) {
        EXPECT_EQ(this->seam_.add(this->item(query, bytesOf("x"))), KeychainStatus::param);
        EXPECT_EQ(this->seam_.read(query).status, KeychainStatus::param);
        EXPECT_EQ(this->seam_.attributes(query).status, KeychainStatus::param);
        EXPECT_EQ(this->seam_.update(query, bytesOf("x")), KeychainStatus::param);
        EXPECT_EQ(this->seam_.remove(query), KeychainStatus::param);
    }
    auto badGroup = this->item(this->query("grouped"), bytesOf("x"));
    badGroup.accessGroup = std::string("\xc3", 1);
    EXPECT_EQ(this->seam_.add(badGroup), KeychainStatus::param);
    EXPECT_EQ(this->seam_.read(badGroup.query).status, KeychainStatus::itemNotFound);

    const auto unicode = this->query("jöhn.doe@exämple.com ✓");
    EXPECT_EQ(this->seam_.add(this->item(unicode, bytesOf("ok"))), KeychainStatus::success);
    EXPECT_EQ(this->seam_.read(unicode).item.value_or(KeychainItem{}).data, bytesOf("ok"));
}

} // namespace
} // namespace velmora

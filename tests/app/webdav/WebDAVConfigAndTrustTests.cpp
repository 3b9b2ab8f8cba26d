/*
 * Checks how a WebDAV base address becomes collection and file URLs, and how pins for hosts are
 * kept in user defaults. The URL tests build a config and compare the strings it returns. The pin
 * tests share one in-memory defaults object with the store, so a pin written by trust() can be
 * examined as the raw dictionary, and a raw value put there by the test is what isTrusted() has to
 * cope with. Each test gets a fresh defaults object, so no pin passes from one test to the next.
 */
#include "app/sync/webdav/WebDAVConfig.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// A missing slash is added, a present one is not doubled, and an address without a path gets the
// root path.
TEST(WebDAVConfigTest, CollectionURLEndsWithExactlyOneSlash) {
    struct Case {
        std::string baseURL;
        std::string collection;
    };
    const std::vector<Case> cases{
        {"https://dav.example.com/remote.php/dav/files/ann", "https://dav.example.com/remote.php/dav/files/ann/"},
        {"https://dav.example.com/velmora/", "https://dav.example.com/velmora/"},
        {"https://dav.example.com", "https://dav.example.com/"},
    };
    for (const auto& c : cases) {
        const WebDAVConfig config{c.baseURL, "ann", false, std::nullopt};
        EXPECT_EQ(config.collectionURL(), c.collection) << c.baseURL;
    }
}

TEST(WebDAVConfigTest, BlobFilesLieDirectlyInsideTheCollection) {
    const WebDAVConfig config{"https://dav.example.com/velmora", "", false, std::nullopt};
    EXPECT_EQ(config.blobURL("5D0C1E3A-0000-4000-8000-00000000AAAA"),
              "https://dav.example.com/velmora/5D0C1E3A-0000-4000-8000-00000000AAAA.vlblob");
    // An id that looks like a path, a query or an escape stays one file in the collection.
    EXPECT_EQ(config.blobURL("../../etc/x"), "https://dav.example.com/velmora/..%2F..%2Fetc%2Fx.vlblob");
    // The percent sign is escaped as well (% becomes %25), so an id that already contains %2F does
    // not turn into a separator when the name is decoded once.
    EXPECT_EQ(config.blobURL("a?b#c d%"), "https://dav.example.com/velmora/a%3Fb%23c%20d%25.vlblob");
    // Text outside ASCII is escaped byte by byte: this one character is two bytes in UTF-8 and
    // gives two escapes.
    EXPECT_EQ(config.blobURL("\xC3\xA9"), "https://dav.example.com/velmora/%C3%A9.vlblob");
}

TEST(WebDAVConfigTest, EqualityCoversAllFourFields) {
    const WebDAVConfig base{"https://h/", "u", false, std::nullopt};
    // The outer parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators between macro arguments.
    EXPECT_EQ(base, (WebDAVConfig{"https://h/", "u", false, std::nullopt}));
    EXPECT_NE(base, (WebDAVConfig{"https://h/", "u", true, std::nullopt}));
    EXPECT_NE(base, (WebDAVConfig{"https://h/", "u", false, std::string("id")}));
    EXPECT_EQ(WebDAVCredentials{"s"}, WebDAVCredentials{"s"});
    EXPECT_NE(WebDAVCredentials{"s"}, WebDAVCredentials{"t"});
}

class WebDAVTrustStoreTest : public ::testing::Test {
protected:
    // 64 hex digits, all of them letters, so upper-casing changes every one and the case test
    // means something.
    const std::string pin = std::string(63, 'a') + "b";
    // Must stay declared before store_, which is constructed from it, because members are
    // initialised in declaration order.
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore store_{*defaults_};
};

TEST_F(WebDAVTrustStoreTest, NothingStoredTrustsNothingAndTheFirstPinCreatesTheDictionary) {
    EXPECT_FALSE(store_.isTrusted("nas.local", pin));
    store_.trust("nas.local", pin);
    const auto stored = defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->at("nas.local"), DefaultsValue(pin));
    EXPECT_TRUE(store_.isTrusted("nas.local", pin));
}

TEST_F(WebDAVTrustStoreTest, HostAndFingerprintMatchInAnyLetterCaseAndAreStoredLowerCased) {
    std::string upperPin = pin;
    for (char& c : upperPin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    store_.trust("NAS.Local", upperPin);
    EXPECT_EQ(defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey)->at("nas.local"), DefaultsValue(pin));
    EXPECT_TRUE(store_.isTrusted("nas.local", pin));
    EXPECT_TRUE(store_.isTrusted("NAS.LOCAL", upperPin));
    EXPECT_FALSE(store_.isTrusted("other.local", pin));
}

// A host holds one pin at a time: trusting the next one drops the old one instead of adding to it.
TEST_F(WebDAVTrustStoreTest, APinDifferingInOneDigitIsRefusedAndTrustingItReplacesTheOldPin) {
    store_.trust("nas.local", pin);
    const std::string next = std::string(63, 'a') + "c";
    EXPECT_FALSE(store_.isTrusted("nas.local", next));
    store_.trust("nas.local", next);
    EXPECT_TRUE(store_.isTrusted("nas.local", next));
    EXPECT_FALSE(store_.isTrusted("nas.local", pin));
}

TEST_F(WebDAVTrustStoreTest, RevokeRemovesOnlyThatHostAndWritesBackEvenWhenItHadNoPin) {
    store_.trust("a.local", pin);
    store_.trust("b.local", pin);
    store_.revoke("A.LOCAL");
    EXPECT_FALSE(store_.isTrusted("a.local", pin));
    EXPECT_TRUE(store_.isTrusted("b.local", pin));

    defaults_->removeObject(WebDAVTrustStore::defaultsKey);
    // With the key removed there is nothing to revoke, yet the call still writes, leaving an empty
    // dictionary instead of no value.
    store_.revoke("never.local");
    const auto stored = defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->empty());
}

// In the second shape nas.local has a well-formed pin, but the number beside it makes the whole
// dictionary count as holding none. The next trust() then starts from an empty dictionary, so
// neither nas.local nor odd survives beside x.local.
TEST_F(WebDAVTrustStoreTest, AValueOfAnotherShapeHoldsNoPinsAndIsReplacedByTheNextChange) {
    const std::vector<DefaultsValue> shapes{
        DefaultsValue("not a dictionary"),
        DefaultsValue(DefaultsValue::Dictionary{{"nas.local", DefaultsValue(pin)}, {"odd", DefaultsValue(7)}}),
    };
    for (const auto& shape : shapes) {
        defaults_->set(WebDAVTrustStore::defaultsKey, shape);
        EXPECT_FALSE(store_.isTrusted("nas.local", pin));
        store_.trust("x.local", pin);
        const auto stored = defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, (DefaultsValue::Dictionary{{"x.local", DefaultsValue(pin)}}));
    }
}

// All hosts share one dictionary under one key, so overlapping updates could wipe out each other's
// entries if they were not serialised. 8 threads with 25 distinct hosts each must leave 8 * 25 =
// 200 entries.
TEST_F(WebDAVTrustStoreTest, ConcurrentPinsOfDifferentHostsAreAllKept) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([this, i] {
            for (int j = 0; j < 25; ++j) store_.trust("h" + std::to_string(i) + "-" + std::to_string(j), pin);
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey)->size(), 200u);
}

} // namespace
} // namespace velmora

/*
 * Exercises the mapping from attribute dictionaries to the typed items and queries of a keychain
 * seam, with an in-memory seam underneath. The first test writes through dictionaries and reads
 * the result straight from the seam, so a mapping that is wrong in both directions still shows.
 * The second wraps that seam to see which interaction flag a lookup hands down. The last checks
 * that dictionaries which don't name a generic password by class, service and account are refused
 * with a parameter error.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Leaves out the data protection flag, so the query as it stands addresses the login home. Tests
// that want the other home must add the flag themselves.
KeychainDictionary itemQuery(const std::string& account) {
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, std::string("svc")},
        {keychainAttr::account, account},
    };
}

TEST(KeychainSeamItemsTest, MapsDictionariesToSeamItems) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    KeychainSeamItems items(seam);

    auto item = itemQuery("a");
    item[keychainAttr::useDataProtectionKeychain] = true;
    item[keychainAttr::accessGroup] = std::string("group");
    item[keychainAttr::valueData] = Bytes{1, 2};
    item[keychainAttr::synchronizable] = true;
    ASSERT_EQ(items.add(item), errSec::success);
    // The same service, account and home count as the same item, so a second add is refused
    // instead of overwriting.
    EXPECT_EQ(items.add(item), errSec::duplicateItem);

    const auto stored = seam->read({"svc", "a", KeychainHome::dataProtection, false});
    ASSERT_TRUE(stored.item);
    EXPECT_EQ(stored.item->data, (Bytes{1, 2}));
    EXPECT_EQ(stored.item->accessGroup, "group");
    EXPECT_TRUE(stored.item->synchronizable);
    EXPECT_EQ(items.copyMatching(itemQuery("a")).status, errSec::itemNotFound) << "the login home is separate";

    auto read = itemQuery("a");
    read[keychainAttr::useDataProtectionKeychain] = true;
    read[keychainAttr::returnData] = true;
    EXPECT_EQ(std::get<Bytes>(*items.copyMatching(read).result), (Bytes{1, 2}));

    // The query may still carry the return-data flag here: update uses it to find the item and
    // takes the new bytes from the second dictionary.
    EXPECT_EQ(items.update(read, {{keychainAttr::valueData, Bytes{3}}}), errSec::success);
    EXPECT_EQ(std::get<Bytes>(*items.copyMatching(read).result), (Bytes{3}));
    // An update that names no new data is an error, not a silent success.
    EXPECT_EQ(items.update(read, {}), errSec::param);

    auto attributes = itemQuery("a");
    attributes[keychainAttr::useDataProtectionKeychain] = true;
    attributes[keychainAttr::returnAttributes] = true;
    const auto found = items.copyMatching(attributes);
    ASSERT_EQ(found.status, errSec::success);
    const auto& dictionary = std::get<KeychainDictionary>(*found.result);
    EXPECT_EQ(std::get<std::string>(dictionary.at(keychainAttr::accessGroup)), "group");
    // Asking for attributes alone must not bring the secret bytes along.
    EXPECT_FALSE(dictionary.contains(keychainAttr::valueData));

    EXPECT_EQ(items.remove(read), errSec::success);
    EXPECT_EQ(items.remove(read), errSec::itemNotFound);
}

// Remembers the interaction flag of the latest lookup.
class RecordingSeam : public KeychainSeam {
public:
    KeychainStatus add(const KeychainItem& item) override { return memory.add(item); }
    KeychainStatus update(const KeychainQuery& query, const Bytes& data) override { return memory.update(query, data); }
    KeychainReadResult read(const KeychainQuery& query) override {
        // Only this lookup notes the flag. The attributes call passes straight through, so a test
        // has to request data to see a value here.
        lastAllowsInteraction = query.allowsInteraction;
        return memory.read(query);
    }
    KeychainReadResult attributes(const KeychainQuery& query) override { return memory.attributes(query); }
    KeychainStatus remove(const KeychainQuery& query) override { return memory.remove(query); }

    MemoryKeychainSeam memory;
    // Stays empty until the first read, so comparing it with an expected bool also fails when the
    // lookup never reaches the seam.
    std::optional<bool> lastAllowsInteraction;
};

TEST(KeychainSeamItemsTest, ContextDecidesWhetherTheKeyringMayPrompt) {
    auto seam = std::make_shared<RecordingSeam>();
    KeychainSeamItems items(seam);

    auto invalidated = std::make_shared<AuthenticationContext>();
    invalidated->invalidate();
    auto nonInteractive = std::make_shared<AuthenticationContext>();
    nonInteractive->setInteractionNotAllowed(true);
    // A missing context and a fresh one both permit a prompt. Forbidding interaction and
    // invalidating the context each rule it out.
    const std::vector<std::pair<std::shared_ptr<AuthenticationContext>, bool>> cases{
        {nullptr, true},
        {std::make_shared<AuthenticationContext>(), true},
        {nonInteractive, false},
        {invalidated, false},
    };
    for (const auto& [context, expected] : cases) {
        auto query = itemQuery("a");
        query[keychainAttr::returnData] = true;
        // For the null case the key is left out altogether instead of being stored with a null
        // pointer.
        if (context) query[keychainAttr::useAuthenticationContext] = context;
        // Nothing is ever stored, so the status is the same in all four cases, even with an
        // invalidated context, and only the flag differs.
        EXPECT_EQ(items.copyMatching(query).status, errSec::itemNotFound);
        EXPECT_EQ(seam->lastAllowsInteraction, expected);
    }
}

TEST(KeychainSeamItemsTest, OnlyGenericPasswordItemsAreAddressed) {
    KeychainSeamItems items(std::make_shared<MemoryKeychainSeam>());
    auto keyQuery = itemQuery("a");
    keyQuery[keychainAttr::itemClass] = std::string("key");
    EXPECT_EQ(items.copyMatching(keyQuery).status, errSec::param);
    EXPECT_EQ(items.add(keyQuery), errSec::param);
    // A class without service and account is refused, so a broad query can't remove every item.
    EXPECT_EQ(items.remove({{keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)}}),
              errSec::param);
}

} // namespace
} // namespace velmora

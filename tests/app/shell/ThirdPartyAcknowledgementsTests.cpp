/*
 * Follows the acknowledgements list from finding its file, through decoding, to filtering by
 * distribution channel. Fixture files and short texts cover the format, temporary folders cover
 * the search, and the last test reads the list in the source tree's resources folder. Failures
 * come in two kinds: FileError for a file that cannot be read and DecodingError for content that
 * is not a valid list.
 */
#include "app/model/json/DecodingError.hpp"
#include "app/shell/ThirdPartyAcknowledgementsCatalog.hpp"
#include "platform/foundation/FileError.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Catalog = ThirdPartyAcknowledgementsCatalog;

// Built from the source directory given at compile time, so the tests do not depend on the folder
// they are started in.
const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "acknowledgements";

// Keeps order and duplicates; the channel tests rely on the first and the uniqueness check on the
// second.
std::vector<std::string> ids(const std::vector<ThirdPartyAcknowledgement>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.id);
    return result;
}

TEST(ThirdPartyAcknowledgementTest, ReadsEntriesWithAndWithoutANotice) {
    const auto entries = Catalog::load(fixtures / "valid.json");
    // Stops the test if the count is wrong, as the lines below index the entries.
    ASSERT_EQ(ids(entries), (std::vector<std::string>{"alpha", "updater", "gamma"}));
    EXPECT_EQ(entries[0].noticeText, "Alpha includes Beta.");
    EXPECT_EQ(entries[1].noticeText, std::nullopt) << "a missing notice";
    EXPECT_EQ(entries[2].noticeText, std::nullopt) << "a null notice";
    EXPECT_TRUE(entries[1].directOnly);
    EXPECT_EQ(entries[2].revision, "");
}

TEST(ThirdPartyAcknowledgementTest, OneBadEntryMakesTheWholeListUnreadable) {
    EXPECT_THROW(Catalog::load(fixtures / "missing-directOnly.json"), DecodingError);
    EXPECT_THROW(Catalog::load(fixtures / "wrong-type.json"), DecodingError);
    // In turn: an object instead of a list, an element that is not an object, an entry with only
    // its id, text that is not JSON, and no text at all.
    for (const std::string text : {"{}", "[1]", "[{\"id\": \"x\"}]", "not json", ""}) {
        EXPECT_THROW(ThirdPartyAcknowledgement::decodeList(text), DecodingError) << text;
    }
    // An empty list is valid and gives no entries, which keeps it distinct from an unreadable one.
    EXPECT_TRUE(ThirdPartyAcknowledgement::decodeList("[]").empty());
}

TEST(ThirdPartyAcknowledgementTest, WritesWhatItReadsAndLeavesAnAbsentNoticeOut) {
    const auto entries = Catalog::load(fixtures / "valid.json");
    const std::string text = ThirdPartyAcknowledgement::encodeList(entries);
    EXPECT_EQ(ThirdPartyAcknowledgement::decodeList(text), entries);
    // A notice that is absent is left out of the JSON entirely and not written as null, although
    // reading accepts both.
    EXPECT_FALSE(entries[1].toJson().contains("noticeText"));
    EXPECT_EQ(entries[0].toJson()["noticeText"], "Alpha includes Beta.");
    EXPECT_FALSE(entries[0].toJson().contains("homepage"));

    // Equality has to take the notice into account; otherwise the round trip above would pass even
    // if a notice were lost.
    ThirdPartyAcknowledgement changed = entries[0];
    changed.noticeText.reset();
    EXPECT_NE(changed, entries[0]);
}

TEST(ThirdPartyAcknowledgementsCatalogTest, FilterForTheChannelKeepsOrder) {
    const auto entries = Catalog::load(fixtures / "valid.json");
    EXPECT_EQ(ids(Catalog::filter(entries, DistributionChannel::direct)),
              (std::vector<std::string>{"alpha", "updater", "gamma"}));
    // Only updater is marked directOnly, so it alone is dropped and the others keep their places.
    EXPECT_EQ(ids(Catalog::filter(entries, DistributionChannel::macAppStore)), (std::vector<std::string>{"alpha", "gamma"}));
}

TEST(ThirdPartyAcknowledgementsCatalogTest, AGivenFolderIsTheOnlyOneSearched) {
    testing::TemporaryFolder empty;
    EXPECT_EQ(Catalog::resourceURL(empty.path()), std::nullopt) << "even though the application's own copy exists";
    // nullopt asks for the default search, while a given folder replaces it.
    EXPECT_TRUE(Catalog::resourceURL(std::nullopt));

    testing::TemporaryFolder first;
    testing::TemporaryFolder second;
    std::ofstream(second / "ThirdPartyAcknowledgements.json") << "[]";
    // The first folder holds no such file, so the search goes on to the next one.
    EXPECT_EQ(Catalog::resourceURL(std::vector<fs::path>{first.path(), second.path()}),
              second.path() / "ThirdPartyAcknowledgements.json");
    fs::create_directory(first / "ThirdPartyAcknowledgements.json"); // a folder of that name is no resource
    // The folder made above is passed over without ending the search.
    EXPECT_EQ(Catalog::resourceURL(std::vector<fs::path>{first.path(), second.path()}),
              second.path() / "ThirdPartyAcknowledgements.json");
    // A missing file is a FileError, so callers can tell it from a damaged list.
    EXPECT_THROW(Catalog::load(first / "missing.json"), FileError);
}

TEST(ThirdPartyAcknowledgementsCatalogTest, TheShippedResourceListsTheLinkedLibraries) {
    const auto url = Catalog::resourceURL(fs::path(VELMORA_SOURCE_DIR) / "resources");
    ASSERT_TRUE(url);
    const auto entries = Catalog::load(*url);
    const auto all = ids(entries);
    const std::set<std::string> unique(all.begin(), all.end());
    // A set drops repeats, so two entries with the same id would make it smaller than the list.
    EXPECT_EQ(unique.size(), all.size()) << "ids are unique";
    // These ids are the least that must be there; further entries do not fail the test.
    for (const char* id : {"sqlite", "openssl", "qt", "icu", "nlohmann-json", "zlib", "expat", "libdbus", "cld2",
                           "poppler", "qpdf", "argon2", "curl", "tesseract", "leptonica", "libphonenumber", "espeak-ng", "avahi",
                           "x11", "linux-pam"}) {
        EXPECT_TRUE(unique.contains(id)) << id;
    }
    for (const auto& entry : entries) {
        EXPECT_FALSE(entry.directOnly) << entry.id;
        EXPECT_FALSE(entry.licenseSummary.empty()) << entry.id;
        EXPECT_FALSE(entry.licenseText.empty()) << entry.id;
    }
    // The comparison covers order as well as content: filtering for this build must return the
    // shipped list unchanged.
    EXPECT_EQ(Catalog::filter(entries, thisBuildDistributionChannel), entries);
}

} // namespace
} // namespace velmora

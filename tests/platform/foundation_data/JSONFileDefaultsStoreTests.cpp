/*
 * Runs a store that keeps a dictionary of typed values in one JSON file, against real files in a
 * temporary folder. Tests place text or values at the path from file(), let a store load or save
 * there, and check both the returned dictionary and what is left on disk. Separate store objects
 * opened on the same path show that values travel through the file and not through memory. For
 * each fixture test a logger sink collects messages of level error and above, so a test can assert
 * that a load complained or stayed quiet. The default path is tested apart from the fixture, by
 * changing environment variables.
 */
#include "platform/foundation/JSONFileDefaultsStore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/TemporaryFolder.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Array = DefaultsValue::Array;
using Dictionary = DefaultsValue::Dictionary;

class JSONFileDefaultsStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink belongs to the whole process, so the one it displaces is kept for TearDown.
        previousSink_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string&,
                                               const std::string& message) {
            if (level >= LogLevel::error) errors_.push_back(message);
        });
    }
    // The installed lambda holds a pointer to this fixture, so it has to be replaced before the
    // fixture is destroyed, or a later log call would use a dead object.
    void TearDown() override { Logger::setSink(previousSink_); }

    // Nothing in SetUp creates the two parent folders, so a test that begins with a save relies on
    // the store to create them.
    fs::path file() const { return folder_.path() / "config" / "Velmora" / "defaults.json"; }

    void writeFile(const std::string& text) {
        fs::create_directories(file().parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a store opens the file.
        std::ofstream(file(), std::ios::binary) << text;
    }

    std::string readFile(const fs::path& path) const {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream buffer;
        buffer << stream.rdbuf();
        return buffer.str();
    }

    // The parent folder must exist, because directory_iterator throws otherwise. The order of the
    // results is unspecified, so callers rely on the count or on a single entry.
    std::vector<fs::path> setAsideFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) found.push_back(entry.path());
        }
        return found;
    }

    testing::TemporaryFolder folder_;
    std::vector<std::string> errors_;
    Logger::Sink previousSink_;
};

TEST_F(JSONFileDefaultsStoreTests, EveryKindOfValueSurvivesARoundTrip) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a trip through double would
    // return it one lower. The looksTagged entries are ordinary dictionaries whose keys resemble
    // the file's own tags, and they must not come back as bytes or lose a level.
    Dictionary values{
        {"bool", true},
        {"integer", std::int64_t{9007199254740993}},
        {"negative", -4},
        {"double", 3.0},
        {"fraction", 0.1},
        {"text", "a \"quoted\" / text é"},
        {"data", Bytes{0, 1, 2, 0xFF}},
        {"emptyData", Bytes{}},
        {"date", Date(736300800.25)},
        {"array", Array{1, "two", Bytes{3}, Array{}}},
        {"dictionary", Dictionary{{"nested", Dictionary{{"date", Date(-1)}}}, {"empty", Dictionary{}}}},
        {"looksTagged", Dictionary{{"$data", "not bytes"}}},
        {"looksTagged2", Dictionary{{"$dict", 1}}},
        {"infinity", HUGE_VAL},
        {"negativeInfinity", -HUGE_VAL},
    };
    JSONFileDefaultsStore(file()).save(values);
    Dictionary loaded = JSONFileDefaultsStore(file()).load();
    EXPECT_EQ(loaded, values);
    // Integers and integral doubles keep their kinds.
    EXPECT_TRUE(loaded.at("double").is<double>());
    EXPECT_TRUE(loaded.at("integer").is<std::int64_t>());

    // NaN is not equal to itself, so it joins the values only after the comparison of whole
    // dictionaries and is checked with isnan instead.
    values.insert_or_assign("nan", std::nan(""));
    JSONFileDefaultsStore(file()).save(values);
    auto nan = JSONFileDefaultsStore(file()).load().at("nan");
    ASSERT_TRUE(nan.is<double>());
    EXPECT_TRUE(std::isnan(*nan.getIf<double>()));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(JSONFileDefaultsStoreTests, FileFormIsPlainJSONWithTaggedBytesAndDates) {
    JSONFileDefaultsStore(file()).save({
        {"flag", true},
        {"count", 2},
        {"ratio", 2.0},
        {"blob", Bytes{1, 2}},
        {"when", Date(10.5)},
        {"tricky", Dictionary{{"$date", 1}}},
    });
    auto document = nlohmann::json::parse(readFile(file()));
    // Bytes 1 and 2 are the bits 00000001 00000010, which Base64 splits into 0, 16 and 8, giving
    // "AQI" and one "=" of padding. The tricky dictionary is wrapped in $dict so that a reader
    // does not take its own $date key for a date.
    EXPECT_EQ(document, nlohmann::json::parse(R"({
        "flag": true, "count": 2, "ratio": 2.0,
        "blob": {"$data": "AQI="}, "when": {"$date": 10.5},
        "tricky": {"$dict": {"$date": 1}}
    })"));
    // nlohmann compares integers and floats by value, so the equality above would also accept 2
    // for 2.0. The kinds need their own checks.
    EXPECT_TRUE(document["ratio"].is_number_float());
    EXPECT_TRUE(document["count"].is_number_integer());
}

TEST_F(JSONFileDefaultsStoreTests, FileIsPrivateAndReplacedWholesale) {
    JSONFileDefaultsStore store(file());
    store.save({{"a", 1}});
    store.save({{"b", 2}});

    struct stat fileInfo {};
    ASSERT_EQ(::stat(file().c_str(), &fileInfo), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
    struct stat folderInfo {};
    ASSERT_EQ(::stat(file().parent_path().c_str(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);

    // The key from the first save is gone, so a save replaces the content and does not merge into
    // it.
    EXPECT_EQ(store.load(), (Dictionary{{"b", 2}}));
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(JSONFileDefaultsStoreTests, MissingFileLoadsEmptyWithoutComplaint) {
    EXPECT_TRUE(JSONFileDefaultsStore(file()).load().empty());
    EXPECT_TRUE(errors_.empty());
}

// Builds objects nested to the given depth around the number 1: two levels give {"k":{"k":1}}.
std::string nestedObjects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "{\"k\":";
    text += "1";
    text.append(levels, '}');
    return text;
}

TEST_F(JSONFileDefaultsStoreTests, UnusableFileIsSetAsideAndLogged) {
    // The cases fail at different stages: broken syntax, a top level that is not an object, a null
    // value, tags with an unusable payload, and excessive depth. The deep case must stay last,
    // because the check after the loop reads its message.
    const std::string cases[] = {
        "{not json",
        "[1, 2]",
        R"({"k": null})",
        R"({"k": {"$data": "!!!"}})",
        R"({"k": {"$date": "yesterday"}})",
        R"({"k": {"$double": "big"}})",
        nestedObjects(30000), // 150 KB that would otherwise overflow the stack at every launch
    };
    for (const std::string& text : cases) {
        writeFile(text);
        errors_.clear();
        EXPECT_TRUE(JSONFileDefaultsStore(file()).load().empty()) << text;
        auto setAside = setAsideFiles();
        ASSERT_EQ(setAside.size(), 1u) << text;
        // The rejected text is kept byte for byte under the new name, so the content can still be
        // recovered.
        EXPECT_EQ(readFile(setAside[0]), text);
        EXPECT_FALSE(fs::exists(file()));
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find("defaults.json.corrupt-"), std::string::npos) << errors_[0];
        // Without this the next pass would find two set-aside files and fail the count above.
        fs::remove(setAside[0]);
    }
    EXPECT_NE(errors_[0].find("nested too deeply"), std::string::npos) << errors_[0];
}

TEST_F(JSONFileDefaultsStoreTests, SettingAsideTwiceInOneSecondKeepsBothFiles) {
    for (int i = 0; i < 2; ++i) {
        writeFile("broken " + std::to_string(i));
        JSONFileDefaultsStore(file()).load();
    }
    // The loads run back to back, so a name that depended only on the current second could repeat,
    // and the second file would replace the first.
    EXPECT_EQ(setAsideFiles().size(), 2u);
}

TEST_F(JSONFileDefaultsStoreTests, FileThatCannotBeReadIsNeverOverwritten) {
    // Root bypasses permission bits, so the load would succeed and the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeFile(R"({"precious": 1})");
    fs::permissions(file(), fs::perms::none);
    JSONFileDefaultsStore store(file());
    // An unreadable file loads as empty, just like a missing one. If the save then went ahead, it
    // would replace values that the store never saw.
    EXPECT_TRUE(store.load().empty());
    EXPECT_THROW(store.save({{"other", 2}}), JSONFileDefaultsStore::WriteError);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file()), R"({"precious": 1})");
}

TEST_F(JSONFileDefaultsStoreTests, PathThatCannotBeCheckedIsNotReplaced) {
    fs::create_directories(file().parent_path());
    // Following this link never ends, so the system reports an error instead of answering whether
    // the file exists. The store must not treat that as a missing file.
    fs::create_symlink(file().filename(), file()); // a link to itself
    JSONFileDefaultsStore store(file());
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_THROW(store.save({{"other", 2}}), JSONFileDefaultsStore::WriteError);
    // is_symlink examines the link itself without following it, so it works even on this loop.
    EXPECT_TRUE(fs::is_symlink(file()));
}

TEST_F(JSONFileDefaultsStoreTests, UserDefaultsPersistAcrossRuns) {
    {
        UserDefaults defaults(std::make_unique<JSONFileDefaultsStore>(file()));
        defaults.set("pasteOnSelect", true);
        defaults.set("lastExport", Date(100));
        defaults.set("maxItems", 500);
    }
    // The first UserDefaults is destroyed by now, and no explicit save was called, so its values
    // must have reached the file on their own.
    UserDefaults reopened(std::make_unique<JSONFileDefaultsStore>(file()));
    EXPECT_TRUE(reopened.boolForKey("pasteOnSelect"));
    EXPECT_EQ(reopened.dateForKey("lastExport"), Date(100));
    EXPECT_EQ(reopened.integerForKey("maxItems"), 500);
}

// Sets a variable for the length of a scope, or removes it when the value is null, then restores
// the earlier state. The name is kept as a pointer, so it must outlive the object, as a literal
// does.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because the pointer from getenv may stop being valid when
        // the variable is changed.
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // An empty optional means the variable was unset, which differs from being set to an empty
        // string, so it is removed again.
        if (previous_) ::setenv(name_, previous_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(JSONFileDefaultsStorePathTests, DefaultPathFollowsTheConfigFolder) {
    {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "/custom/config");
        EXPECT_EQ(JSONFileDefaultsStore::defaultPath(), fs::path("/custom/config/Velmora/defaults.json"));
    }
    ScopedEnvironment home("HOME", "/home/someone");
    // Unset, empty and relative values all fall back to .config under HOME. The cast gives the
    // list a single element type, since a bare nullptr beside string literals would not compile.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", xdgValue);
        EXPECT_EQ(JSONFileDefaultsStore::defaultPath(), fs::path("/home/someone/.config/Velmora/defaults.json"));
    }
}

} // namespace
} // namespace velmora

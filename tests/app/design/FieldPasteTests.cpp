#include "app/design/FieldPaste.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/ExecutorNotingPasteboard.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// A field that notes what landed in it where the test sees it after the field is gone.
class RecordingField final : public FieldPasteTarget {
public:
    explicit RecordingField(std::vector<std::string>& inserted) : inserted_(inserted) {}
    bool takesPasteNow() const override { return focused; }
    void insertPaste(const FieldPasteReading& reading) override { inserted_.push_back(reading.plainText.value_or("")); }
    bool focused = true;

private:
    std::vector<std::string>& inserted_;
};

class FieldPasteTest : public ::testing::Test {
protected:
    void runBoth() {
        while (main.runUntilIdle() + concurrent.runUntilIdle() > 0) {
        }
    }
    // Every question put to the clipboard's owner was put off the main executor.
    void expectOwnerAskedOffMain() const {
        ASSERT_FALSE(clipboard.askedOn.empty());
        for (Executor* asked : clipboard.askedOn) EXPECT_EQ(asked, &concurrent);
    }

    ExecutorNotingPasteboard clipboard;
    ManualExecutor main;
    ManualExecutor concurrent;
    FieldPaste paste{clipboard, main, concurrent};
};

// The text lands in a field that is still there and still holds the keyboard, and nowhere else;
// in each case the owner is asked only off the main executor.
TEST_F(FieldPasteTest, TheTextLandsOnlyInAFieldStillThereWithTheKeyboard) {
    struct Case {
        const char* name;
        bool closedMeanwhile;
        bool focusedWhenItLands;
        std::vector<std::string> inserted;
    };
    const Case cases[] = {
        {"open and focused", false, true, {"caf\xc3\xa9 \xf0\x9f\x98\x80 line\nnext"}},
        {"lost the keyboard meanwhile", false, false, {}},
        {"closed meanwhile", true, true, {}},
    };
    for (const Case& c : cases) {
        clipboard.askedOn.clear();
        clipboard.copy(std::string(PasteboardTypes::plainTextUTF8), "caf\xc3\xa9 \xf0\x9f\x98\x80 line\nnext");
        std::vector<std::string> inserted;
        auto field = std::make_shared<RecordingField>(inserted);
        paste.paste(field);
        // Nothing is asked of the owner on the main executor, and nothing lands before the read.
        main.runUntilIdle();
        EXPECT_TRUE(clipboard.askedOn.empty()) << c.name;
        concurrent.runUntilIdle();
        field->focused = c.focusedWhenItLands;
        if (c.closedMeanwhile) field.reset();
        main.runUntilIdle();
        EXPECT_EQ(inserted, c.inserted) << c.name;
        expectOwnerAskedOffMain();
    }
}

// Pastes asked for while one read is out share it: a stalled owner holds one thread, not one per key.
TEST_F(FieldPasteTest, PastesWhileAReadIsOutShareIt) {
    clipboard.copy(std::string(PasteboardTypes::plainText), "abc");
    std::vector<std::string> inserted;
    auto field = std::make_shared<RecordingField>(inserted);
    paste.paste(field);
    paste.paste(field);
    EXPECT_EQ(concurrent.pendingCount(), 1u);
    runBoth();
    EXPECT_EQ(inserted, (std::vector<std::string>{"abc", "abc"}));
    EXPECT_EQ(clipboard.askedOn.size(), 2u) << "its types and its one text type, once";
    expectOwnerAskedOffMain();
}

// What a menu offers is known only from a reading of the content on the clipboard now.
TEST_F(FieldPasteTest, TheContentIsKnownOnlyFromAReadingOfTheCopyThatIsThere) {
    clipboard.copy(std::string(PasteboardTypes::plainTextUTF8), "first");
    EXPECT_FALSE(paste.knownReading().has_value());
    std::vector<std::optional<std::string>> learnt;
    paste.learnContent([&](const FieldPasteReading& reading) { learnt.push_back(reading.plainText); });
    EXPECT_TRUE(learnt.empty());
    runBoth();
    ASSERT_EQ(learnt.size(), 1u);
    EXPECT_EQ(learnt[0], "first");
    ASSERT_TRUE(paste.knownReading().has_value());
    EXPECT_EQ(paste.knownReading()->plainText, "first");
    EXPECT_TRUE(FieldPaste::offersText(*paste.knownReading()));

    clipboard.copy("image/png", "PNG");
    EXPECT_FALSE(paste.knownReading().has_value());
    paste.learnContent([](const FieldPasteReading&) {});
    runBoth();
    ASSERT_TRUE(paste.knownReading().has_value());
    EXPECT_FALSE(FieldPaste::offersText(*paste.knownReading()));
    expectOwnerAskedOffMain();
}

} // namespace
} // namespace velmora::testing

/*
 * Exercises ColorManager with its surroundings replaced: a fake colour panel, in-memory defaults,
 * a hand-driven executor and a list that records clipboard copies. Tests build a manager from the
 * fixture, act on it or on the panel, then compare its lists, the stored bytes, the copies and the
 * captured log lines. A second manager built from the same fixture reads what the first one saved,
 * which is how persistence is checked. Work handed to the executor waits until a test calls
 * runUntilIdle, so a test can look at the state before and after it.
 */
#include "app/model/color/ColorManager.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// Plays both sides of the panel: the overrides are what the manager calls, while pick and
// closeByUser act as the user and fire the stored handlers.
class FakeColorPanel final : public ColorPanelPresenting {
public:
    // Does not call changed_, so a colour set by the manager is not reported back as a pick.
    void setColor(const RGBAColor& color) override { color_ = color; }
    RGBAColor color() const override { return color_; }
    void setColorChangedHandler(ColorChangedHandler handler) override { changed_ = std::move(handler); }
    void setWillCloseHandler(WillCloseHandler handler) override { willClose_ = std::move(handler); }
    void makeKeyAndOrderFront() override { visible = true; }
    // Hides the panel without calling willClose_. Only closeByUser reports a close, which lets
    // tests tell the two ways of closing apart.
    void orderOut() override { visible = false; }

    // What the user does in the panel.
    void pick(const RGBAColor& color) {
        // The colour is stored before the handler runs, so a handler that reads the panel sees the
        // new value.
        color_ = color;
        // The handler may not have been set, and calling an empty std::function throws.
        if (changed_) changed_(color);
    }
    void closeByUser() {
        visible = false;
        if (willClose_) willClose_();
    }

    bool visible = false;

private:
    RGBAColor color_;
    ColorChangedHandler changed_;
    WillCloseHandler willClose_;
};

// Collects the manager's log messages for as long as the object lives. The sink and the level
// belong to Logger as a whole, so the destructor has to put a sink back, or later tests would log
// into a destroyed object.
class LogCapture {
public:
    LogCapture() {
        // The lambda captures this, so the object must stay at the same address while its sink is
        // installed.
        previous_ = Logger::setSink([this](LogLevel, const std::string&, const std::string& category,
                                           const std::string& message) {
            // Other categories are dropped, so lines.back() is the last message logged under
            // ColorManager.
            if (category == "ColorManager") lines.push_back(message);
        });
        Logger::setMinimumLevel(LogLevel::debug);
    }
    ~LogCapture() {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    std::vector<std::string> lines;

private:
    Logger::Sink previous_;
};

// Makes an opaque colour whose red byte is the given number, with green and blue at zero:
// shade(51) has the hex "330000". The number is also the creation time, so it should stay within 0
// to 255 and differ where records must be told apart.
ColorInfo shade(int red, std::string originalText = "text") {
    return ColorInfo::from(RGBAColor{red / 255.0, 0, 0, 1}, std::move(originalText), Date(red));
}

// Keeps the order of the list, so comparing the result checks order as well as content.
std::vector<std::string> hexes(const std::vector<ColorInfo>& list) {
    std::vector<std::string> result;
    for (const ColorInfo& color : list) result.push_back(color.hexString);
    return result;
}

// Encodes a list as the JSON bytes the manager loads. Tests use it to place lists in the defaults
// that adding colours one by one could not produce, such as ones beyond the limits.
Bytes storedList(const std::vector<ColorInfo>& list) {
    Json array = Json::array();
    for (const ColorInfo& color : list) array.push_back(color.toJson());
    const std::string text = JsonCoding::encode(array);
    return Bytes(text.begin(), text.end());
}

// GoogleTest builds a new fixture for each test, so each starts with empty defaults, no copies and
// its own log capture.
class ColorManagerTest : public ::testing::Test {
protected:
    // Each call makes a separate manager over the same defaults, panel and executor, so a second
    // call stands for a restart of the program. The clipboard callback captures the fixture, so a
    // manager must not outlive it.
    std::shared_ptr<ColorManager> makeManager() {
        return ColorManager::create({*defaults, panel, main, [this](const std::string& text, bool conceal) {
                                         copies.emplace_back(text, conceal);
                                     }});
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    FakeColorPanel panel;
    ManualExecutor main;
    // The copied text and the conceal flag of each copy, in the order they were made.
    std::vector<std::pair<std::string, bool>> copies;
    LogCapture log;
};

TEST_F(ColorManagerTest, StartsEmptyWithSystemBlue) {
    const auto manager = makeManager();
    EXPECT_TRUE(manager->colorHistory().empty());
    EXPECT_TRUE(manager->favoriteColors().empty());
    EXPECT_EQ(manager->currentColor(), RGBAColor::systemBlueColor());
    EXPECT_FALSE(manager->isColorPanelVisible());
}

TEST_F(ColorManagerTest, HistoryMovesARepeatToTheFrontAsTheNewRecord) {
    const auto manager = makeManager();
    manager->addToHistory(shade(1, "first"));
    manager->addToHistory(shade(2));
    // Has the same hex as the first record but its own id and text. The front entry must carry
    // those, which shows that the old record is replaced and not merely moved.
    const ColorInfo again = shade(1, "again");
    manager->addToHistory(again);
    ASSERT_EQ(hexes(manager->colorHistory()), (std::vector<std::string>{"010000", "020000"}));
    EXPECT_EQ(manager->colorHistory().front().originalText, "again");
    EXPECT_EQ(manager->colorHistory().front().id, again.id);
    EXPECT_EQ(log.lines.back(), "Added color to history: <private>");
}

TEST_F(ColorManagerTest, HistoryKeepsTheNewestFifty) {
    const auto manager = makeManager();
    // One more than the limit. The newest, shade(51), is at the front as "330000", and the oldest,
    // shade(1), has dropped off, which leaves "020000" at the back.
    for (int i = 1; i <= 51; ++i) manager->addToHistory(shade(i));
    ASSERT_EQ(manager->colorHistory().size(), 50u);
    EXPECT_EQ(manager->colorHistory().front().hexString, "330000");
    EXPECT_EQ(manager->colorHistory().back().hexString, "020000");
}

TEST_F(ColorManagerTest, ListsPersistAcrossInstances) {
    {
        // The inner scope releases this manager before the next one is made, so the reloaded lists
        // can come only from the defaults.
        const auto manager = makeManager();
        manager->addToHistory(shade(1));
        manager->addToHistory(shade(2));
        manager->addToFavorites(shade(3));
        manager->addToFavorites(shade(4));
    }
    const auto reloaded = makeManager();
    // History is kept newest first, while favourites stay in the order they were added.
    EXPECT_EQ(hexes(reloaded->colorHistory()), (std::vector<std::string>{"020000", "010000"}));
    EXPECT_EQ(hexes(reloaded->favoriteColors()), (std::vector<std::string>{"030000", "040000"}));
    EXPECT_EQ(reloaded->colorHistory().front().createdAt, Date(2));
}

TEST_F(ColorManagerTest, DuplicateFavouriteChangesNothing) {
    const auto manager = makeManager();
    manager->addToFavorites(shade(1));
    manager->addToFavorites(shade(2));
    // The bytes and the log count are taken before the repeat is added. Unlike history, favourites
    // keep the first record with its old text and log nothing.
    const auto stored = defaults->dataForKey(ColorManager::favoriteColorsKey);
    const std::size_t logged = log.lines.size();

    manager->addToFavorites(shade(1, "again"));
    EXPECT_EQ(hexes(manager->favoriteColors()), (std::vector<std::string>{"010000", "020000"}));
    EXPECT_EQ(manager->favoriteColors().front().originalText, "text");
    EXPECT_EQ(defaults->dataForKey(ColorManager::favoriteColorsKey), stored);
    EXPECT_EQ(log.lines.size(), logged);
}

TEST_F(ColorManagerTest, TwentyFirstFavouritePushesOutTheFirst) {
    const auto manager = makeManager();
    // New favourites go to the end, so the limit of 20 removes from the front: shade(1) goes, and
    // shade(21), hex 15, is last.
    for (int i = 1; i <= 21; ++i) manager->addToFavorites(shade(i));
    ASSERT_EQ(manager->favoriteColors().size(), 20u);
    EXPECT_EQ(manager->favoriteColors().front().hexString, "020000");
    EXPECT_EQ(manager->favoriteColors().back().hexString, "150000");
}

TEST_F(ColorManagerTest, LongStoredListsLoadWhole) {
    std::vector<ColorInfo> history, favourites;
    for (int i = 1; i <= 60; ++i) history.push_back(shade(i));
    for (int i = 1; i <= 25; ++i) favourites.push_back(shade(i));
    defaults->set(ColorManager::colorHistoryKey, storedList(history));
    defaults->set(ColorManager::favoriteColorsKey, storedList(favourites));

    const auto manager = makeManager();
    // The limits apply when a colour is added, not when a list is loaded, so an overlong stored
    // list arrives whole.
    EXPECT_EQ(manager->colorHistory().size(), 60u);
    EXPECT_EQ(manager->favoriteColors().size(), 25u);

    // Here history is cut straight to its limit, from 61 to 50. Favourites lose a single entry for
    // each one added, so 25 stays 25.
    manager->addToHistory(shade(100));
    EXPECT_EQ(manager->colorHistory().size(), 50u);
    manager->addToFavorites(shade(100));
    EXPECT_EQ(manager->favoriteColors().size(), 25u);  // one in, only one out
    EXPECT_EQ(manager->favoriteColors().front().hexString, "020000");
}

TEST_F(ColorManagerTest, UnreadableHistoryLeavesItEmptyWhileFavouritesLoad) {
    defaults->set(ColorManager::colorHistoryKey, Bytes{'{', 'x'});
    defaults->set(ColorManager::favoriteColorsKey, storedList({shade(7)}));
    EXPECT_TRUE(makeManager()->colorHistory().empty());
    EXPECT_EQ(hexes(makeManager()->favoriteColors()), (std::vector<std::string>{"070000"}));

    // A record missing a key fails the whole list.
    Json incomplete = Json::array({shade(1).toJson(), shade(2).toJson()});
    // Only the second record is damaged. The first is still valid, yet it must not be loaded
    // alone.
    incomplete[1].erase("hslString");
    const std::string text = JsonCoding::encode(incomplete);
    defaults->set(ColorManager::colorHistoryKey, Bytes(text.begin(), text.end()));
    EXPECT_TRUE(makeManager()->colorHistory().empty());

    // A value of another kind is not data.
    defaults->set(ColorManager::colorHistoryKey, std::string("[]"));
    EXPECT_TRUE(makeManager()->colorHistory().empty());
}

TEST_F(ColorManagerTest, RemovingAnAbsentFavouriteStillSavesAndLogs) {
    const auto manager = makeManager();
    manager->addToFavorites(shade(1));
    manager->addToFavorites(shade(2));
    // Not in the list, so the favourites stay as they are, but the removal is still logged. Adding
    // a duplicate, by contrast, logs nothing.
    manager->removeFromFavorites(shade(9));
    EXPECT_EQ(hexes(manager->favoriteColors()), (std::vector<std::string>{"010000", "020000"}));
    EXPECT_EQ(log.lines.back(), "Removed color from favorites: <private>");
    // This record has another id and text, so removal must match on the colour's hex.
    manager->removeFromFavorites(shade(1, "other text"));
    EXPECT_EQ(hexes(manager->favoriteColors()), (std::vector<std::string>{"020000"}));
    // A new manager sees the shorter list, which shows that the removal was saved.
    EXPECT_EQ(hexes(makeManager()->favoriteColors()), (std::vector<std::string>{"020000"}));
}

TEST_F(ColorManagerTest, ClearHistoryKeepsFavourites) {
    const auto manager = makeManager();
    manager->addToHistory(shade(1));
    manager->addToFavorites(shade(2));
    const auto storedFavourites = defaults->dataForKey(ColorManager::favoriteColorsKey);
    manager->clearHistory();
    EXPECT_TRUE(manager->colorHistory().empty());
    EXPECT_EQ(hexes(manager->favoriteColors()), (std::vector<std::string>{"020000"}));
    EXPECT_EQ(defaults->dataForKey(ColorManager::favoriteColorsKey), storedFavourites);
    // The cleared state must reach the defaults too, or the old colours would come back with the
    // next manager.
    EXPECT_TRUE(makeManager()->colorHistory().empty());
    EXPECT_EQ(log.lines.back(), "Color history cleared");
}

TEST_F(ColorManagerTest, CopyPutsTheTextOnTheClipboardAndFrontsTheColour) {
    const auto manager = makeManager();
    const ColorInfo red = *ColorManager::detectColor("#ff0000");
    manager->addToHistory(red);
    // Puts another colour in front, so that copying red has to move it back. After two copies red
    // must still appear only once.
    manager->addToHistory(shade(5));

    manager->copyColorToClipboard(red, ColorFormat::hexWithHash);
    manager->copyColorToClipboard(red, ColorFormat::cssRgb);
    EXPECT_EQ(copies, (std::vector<std::pair<std::string, bool>>{{"#FF0000", false}, {"rgb(255, 0, 0)", false}}));
    EXPECT_EQ(hexes(manager->colorHistory()), (std::vector<std::string>{"FF0000", "050000"}));
    EXPECT_EQ(log.lines.back(), "Copied color <private> as <private> to clipboard");
}

TEST_F(ColorManagerTest, CopiesAreOpaqueWhateverTheSourceAlpha) {
    const auto manager = makeManager();
    // The alpha of 0.5 is lost when the record is made, so a copy built from the record can only
    // be opaque.
    const ColorInfo halfRed = *ColorManager::detectColor("rgba(255, 0, 0, 0.5)");
    manager->copyColorToClipboard(halfRed, ColorFormat::cssRgba);
    manager->copyColorToClipboard(halfRed, ColorFormat::cssHsla);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].first, "rgba(255, 0, 0, 1.00)");
    EXPECT_EQ(copies[1].first, "hsla(0, 100%, 50%, 1.00)");
}

TEST_F(ColorManagerTest, UnreadableHexCopiesGray) {
    const auto manager = makeManager();
    ColorInfo odd = shade(1);
    // Only the hex is spoiled; the other texts of the record still describe shade(1). The gray
    // result shows that copying converts from hexString and falls back to gray when it cannot be
    // read.
    odd.hexString = "XYZW";
    manager->copyColorToClipboard(odd, ColorFormat::hex);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, "808080");
}

TEST_F(ColorManagerTest, PanelShowsTheCurrentColourAndFollowsPicks) {
    const auto manager = makeManager();
    manager->openColorPanel();
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.color(), RGBAColor::systemBlueColor());
    EXPECT_TRUE(manager->isColorPanelVisible());

    panel.pick(RGBAColor{0, 1, 0, 0.5});
    EXPECT_EQ(manager->currentColor(), (RGBAColor{0, 1, 0, 0.5}));
    // A pick changes the current colour but does not enter it in the history.
    EXPECT_TRUE(manager->colorHistory().empty());

    // Opening with a colour replaces the current one, here the green just picked, and shows it in
    // the panel.
    manager->openColorPanel(RGBAColor::redColor());
    EXPECT_EQ(panel.color(), RGBAColor::redColor());
    EXPECT_EQ(manager->currentColor(), RGBAColor::redColor());

    manager->closeColorPanel();
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(manager->isColorPanelVisible());
}

TEST_F(ColorManagerTest, ClosingThePanelItselfClearsVisibilityOnTheMainExecutor) {
    const auto manager = makeManager();
    manager->openColorPanel();
    // Fires the close handler, which queues its work on the executor. Visibility therefore stays
    // true until runUntilIdle, whereas closeColorPanel clears it at once.
    panel.closeByUser();
    EXPECT_TRUE(manager->isColorPanelVisible()) << "the close is handled in a later main-thread turn";
    main.runUntilIdle();
    EXPECT_FALSE(manager->isColorPanelVisible());
    EXPECT_EQ(log.lines.back(), "Color panel closed notification received");
}

TEST_F(ColorManagerTest, PanelEventsAfterTheManagerIsGoneAreIgnored) {
    auto manager = makeManager();
    manager->openColorPanel();
    // Drops the test's only reference while the panel may still hold the handlers. Both panel
    // events must then do nothing, and the zero from runUntilIdle shows that the close queued no
    // work.
    manager.reset();
    panel.pick(RGBAColor::redColor());
    panel.closeByUser();
    EXPECT_EQ(main.runUntilIdle(), 0u);
}

TEST_F(ColorManagerTest, SubscribersHearOfChanges) {
    const auto manager = makeManager();
    int changes = 0;
    const Subscription subscription = manager->subscribe(main, [&] { ++changes; });
    manager->addToFavorites(shade(1));
    // The callback runs through the executor given to subscribe, so nothing is counted until it is
    // run.
    EXPECT_EQ(changes, 0);
    main.runUntilIdle();
    EXPECT_EQ(changes, 1);
    // Opening the panel counts as one change, and so does a pick.
    manager->openColorPanel();
    main.runUntilIdle();
    EXPECT_EQ(changes, 2);
    panel.pick(RGBAColor::redColor());
    main.runUntilIdle();
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace velmora

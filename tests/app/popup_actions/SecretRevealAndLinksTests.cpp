#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/security/auth/RevealTimeoutPolicy.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/app/popup_actions/ActionsFixture.hpp"
#include "tests/support/ScriptedOwnerCheck.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora::testing {
namespace {

class SecretReveal : public ActionsFixture {
protected:
    // Two clips whose text holds an access token the secret scanner knows, and a plain one.
    void show() {
        adoptAndShow({tokenClip("s1", 100, actionsSecretText),
                      tokenClip("s2", 90, "token: ghp_ZYxwvutsrqponmlkjihgfedcba0987654321"), clip("plain", 80)});
        actions().auditSecretReveal = [this](const std::string& id, bool success) {
            audits.push_back(id + (success ? " granted" : " denied"));
        };
    }
    static VelmoraItem tokenClip(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = clip(id, timestamp);
        item.content = text;
        item.preview.text = text;
        return item;
    }
    bool revealed(const std::string& id) const { return actions().revealedSecretItemIDs.get().contains(id); }

    std::vector<std::string> audits;
};

TEST_F(SecretReveal, TheTimeoutComesFromTheSettingClampedToAnHour) {
    struct Case {
        std::string name;
        std::optional<DefaultsValue> stored;
        std::optional<int> hidesAfterSeconds;
    };
    const std::vector<Case> cases = {
        {"absent: 30 s", std::nullopt, 30},
        {"not an integer: 30 s", DefaultsValue("soon"), 30},
        {"45 s", DefaultsValue(std::int64_t{45}), 45},
        {"above an hour: an hour", DefaultsValue(std::int64_t{5000}), 3600},
        {"zero: until something else hides it", DefaultsValue(std::int64_t{0}), std::nullopt},
        {"negative: as zero", DefaultsValue(std::int64_t{-4}), std::nullopt},
    };
    show();
    for (const Case& c : cases) {
        if (c.stored) {
            defaults->set(RevealTimeoutPolicy::key, *c.stored);
        } else {
            defaults->removeObject(RevealTimeoutPolicy::key);
        }
        popupVisibility.popupWillShow(PopupShowing{});
        model->selection().setSelectedIndex(0);
        actions().toggleSecretReveal(loaded("s1"));
        ASSERT_TRUE(revealed("s1")) << c.name;
        const int wait = c.hidesAfterSeconds.value_or(7200);
        main.advance(std::chrono::seconds(wait - 1));
        EXPECT_TRUE(revealed("s1")) << c.name;
        main.advance(std::chrono::seconds(1));
        EXPECT_EQ(revealed("s1"), !c.hidesAfterSeconds) << c.name;
        model->listPane().clearRevealedSecrets();
    }
}

TEST_F(SecretReveal, RevealingAgainRestartsTheClock) {
    show();
    actions().toggleSecretReveal(loaded("s1"));
    main.advance(std::chrono::seconds(20));
    actions().toggleSecretReveal(loaded("s1"));
    EXPECT_FALSE(revealed("s1"));
    actions().toggleSecretReveal(loaded("s1"));
    main.advance(std::chrono::seconds(20));
    EXPECT_TRUE(revealed("s1")) << "the first timer was cancelled";
    main.advance(std::chrono::seconds(10));
    EXPECT_FALSE(revealed("s1"));
    EXPECT_EQ(actions().revealExpiryFiredCount(), 1);
    EXPECT_EQ(audits, (std::vector<std::string>{"s1 granted", "s1 granted"})) << "hiding writes no record";
}

TEST_F(SecretReveal, MovingTheSelectionHidesTheOthersButNotTheNewRow) {
    show();
    actions().toggleSecretReveal(loaded("s1"));
    actions().toggleSecretReveal(loaded("s2"));
    const auto previous = model->selection().selectedItemID();
    model->selection().setSelectedIndex(1);
    actions().rehideRevealedSecretsOnSelectionChange(previous);
    EXPECT_FALSE(revealed("s1"));
    EXPECT_TRUE(revealed("s2"));
    main.advance(std::chrono::seconds(30));
    EXPECT_FALSE(revealed("s2")) << "the kept reveal still times out";
    EXPECT_EQ(actions().revealExpiryFiredCount(), 1) << "the hidden clip's timer was cancelled";
}

TEST_F(SecretReveal, WhatIsMaskedDependsOnObservationAndPolicy) {
    show();
    EXPECT_TRUE(actions().shouldRedactPreview(loaded("s1")));
    EXPECT_FALSE(actions().shouldRedactPreview(loaded("plain")));
    EXPECT_FALSE(actions().canToggleSecretReveal(loaded("plain")));
    EXPECT_FALSE(actions().toggleSecretReveal(loaded("plain")));
    EXPECT_FALSE(revealed("plain"));

    actions().toggleSecretReveal(loaded("s1"));
    EXPECT_FALSE(actions().shouldRedactPreview(loaded("s1")));

    defaults->set(secretRedactionPolicyKey, "flagOnly");
    EXPECT_FALSE(actions().shouldRedactPreview(loaded("s2")));
    EXPECT_FALSE(actions().canToggleSecretReveal(loaded("s2"))) << "no mask to lift";
    EXPECT_TRUE(actions().canToggleSecretReveal(loaded("s1"))) << "a revealed clip can still be hidden";
    actions().toggleSecretReveal(loaded("s1"));
    EXPECT_FALSE(revealed("s1"));
    actions().toggleSecretReveal(loaded("s2"));
    EXPECT_FALSE(revealed("s2"));

    defaults->set(secretRedactionPolicyKey, "redactPreview");
    actions().toggleSecretReveal(loaded("s1"));
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, true);
    screenObserved.set(true);
    runAll();
    ASSERT_TRUE(model->listPane().isBeingObserved().get());
    EXPECT_TRUE(actions().shouldRedactPreview(loaded("plain")));
    EXPECT_TRUE(actions().shouldRedactPreview(loaded("s1")));
    EXPECT_FALSE(actions().canToggleSecretReveal(loaded("s1")));
    actions().toggleSecretReveal(loaded("s2"));
    EXPECT_FALSE(revealed("s2")) << "nothing is revealed while the screen is observed";
}

TEST_F(SecretReveal, TheOwnerCheckGuardsRevealsWhenAskedFor) {
    struct Case {
        std::string name;
        std::shared_ptr<RevealAuthenticating> check;
        std::chrono::seconds wait;
        bool revealedAfter;
        std::vector<std::string> audit;
    };
    using Banner = std::optional<PopupItemActions::ActionConfirmation>;
    const Banner refused =
        PopupItemActions::ActionConfirmation{PopupItemActions::revealRefusedMessage, "", "lock.fill", true};
    show();
    defaults->set(PopupItemActions::requireDeviceOwnerForRevealKey, true);
    const std::vector<Case> cases = {
        {"confirmed", std::make_shared<ScriptedOwnerCheck>(main, true, std::chrono::seconds(3)),
         std::chrono::seconds(3), true, {"s1 granted"}},
        {"refused", std::make_shared<ScriptedOwnerCheck>(main, false, std::chrono::seconds(3)),
         std::chrono::seconds(3), false, {"s1 denied"}},
        {"no answer within two minutes", std::make_shared<ScriptedOwnerCheck>(main, true, std::chrono::seconds(500)),
         std::chrono::seconds(500), false, {"s1 denied"}},
        {"no check available", nullptr, std::chrono::seconds(1), false, {"s1 denied"}},
    };
    for (const Case& c : cases) {
        model->listPane().clearRevealedSecrets();
        actions().dismissConfirmation();
        audits.clear();
        actions().revealAuthenticator = c.check;
        const auto task = actions().toggleSecretReveal(loaded("s1"));
        EXPECT_TRUE(task) << c.name;
        EXPECT_FALSE(actions().toggleSecretReveal(loaded("s2"))) << c.name << ": a second prompt is ignored";
        runAll();
        EXPECT_FALSE(revealed("s1") && c.wait > std::chrono::seconds(1)) << c.name << ": not before the answer";
        main.advance(c.wait);
        runAll();
        EXPECT_EQ(revealed("s1"), c.revealedAfter) << c.name;
        EXPECT_FALSE(revealed("s2")) << c.name;
        EXPECT_EQ(audits, c.audit) << c.name;
        EXPECT_EQ(actions().actionConfirmationBanner.get(), c.revealedAfter ? Banner() : refused)
            << c.name << ": a refusal is said, not only logged";
    }
}

TEST_F(ActionsFixture, OnlyLinksThePolicyAllowsAreOpened) {
    struct Case {
        std::string link;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"https://example.com/page", true},   {"  http://example.com  ", true},
        {"mailto:someone@example.com", false}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},        {"https://exаmple.com", false}, // Cyrillic "а"
        {"https://bank.example@evil.example/", false},
    };
    adoptAndShow({clip("a", 100)});
    std::vector<std::string> opened;
    actions().openURLInBrowser = [&opened](const std::string& url) { opened.push_back(url); };
    for (const Case& c : cases) {
        opened.clear();
        actions().perform(PopupItemAction::openLink(c.link), loaded("a"));
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.link;
    }

    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, true);
    screenObserved.set(true);
    runAll();
    opened.clear();
    actions().openWebURL("https://example.com/page");
    EXPECT_TRUE(opened.empty()) << "nothing opens while the screen is observed";
}

TEST(PopupImageSavingFormats, TheExtensionChoosesTheFormat) {
    using Format = PopupImageSaving::Format;
    const std::pair<std::string, Format> cases[] = {
        {"/pics/a.png", Format::png},  {"/pics/a.JPG", Format::jpeg}, {"/pics/a.jpeg", Format::jpeg},
        {"/pics/a.tif", Format::tiff}, {"/pics/a.TIFF", Format::tiff}, {"/pics/a.bmp", Format::png},
        {"/pics/noextension", Format::png},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(PopupImageSaving::formatForPath(path), format) << path;
}

class ImageSaving : public ActionsFixture {
protected:
    void storeImageClip(const std::string& id, std::optional<Bytes> image) {
        ClipboardData data;
        data.text = "caption";
        data.image = std::move(image);
        data.contentTypes = {ClipboardContentType::image};
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
    }
    void save(const std::string& id) {
        VelmoraItem item = clip(id, 100);
        item.contentTypes = {ClipboardContentType::image};
        actions().perform(PopupItemAction::plain(PopupItemAction::Kind::saveImage), item);
        runAll();
    }
    std::optional<std::string> banner() const {
        const auto shown = actions().actionConfirmationBanner.get();
        if (!shown) return std::nullopt;
        return shown->message + "|" + shown->preview + (shown->persists ? "|stays" : "");
    }
};

TEST_F(ImageSaving, WritesTheEncodedImageWhereTheUserChose) {
    storeImageClip("img", Bytes{1, 2, 3});
    adoptAndShow({clip("a", 100)});
    const auto target = folder / "Shot.JPG";
    std::vector<PopupImageSaving::Format> asked;
    actions().chooseImageSavePath = [&target] { return std::optional<std::string>(target.string()); };
    actions().encodeImageForSaving = [&asked](const Bytes& image, PopupImageSaving::Format format) {
        asked.push_back(format);
        Bytes out = image;
        out.push_back(9);
        return std::optional<Bytes>(out);
    };
    save("img");
    EXPECT_EQ(asked, (std::vector<PopupImageSaving::Format>{PopupImageSaving::Format::jpeg}));
    EXPECT_EQ(Files::readFile(target, 1024), (Bytes{1, 2, 3, 9}));
    EXPECT_EQ(banner(), "Image saved|Shot.JPG");
    main.advance(PopupItemActions::confirmationDisplayTime);
    EXPECT_EQ(banner(), std::nullopt);
}

TEST_F(ImageSaving, EveryFailureIsShownAndLeavesNoFile) {
    storeImageClip("img", Bytes{1, 2, 3});
    storeImageClip("noimage", std::nullopt);
    adoptAndShow({clip("a", 100)});
    const auto target = folder / "out.png";
    bool cancelled = false;
    bool encoderFails = false;
    actions().chooseImageSavePath = [&] {
        return cancelled ? std::nullopt : std::optional<std::string>(target.string());
    };
    actions().encodeImageForSaving = [&encoderFails](const Bytes& image, PopupImageSaving::Format) {
        return encoderFails ? std::nullopt : std::optional<Bytes>(image);
    };

    save("missing");
    EXPECT_EQ(banner(), "Couldn’t read that clip||stays");
    save("noimage");
    EXPECT_EQ(banner(), "No image to save||stays");
    encoderFails = true;
    save("img");
    EXPECT_EQ(banner(), "Couldn’t save that image|out.png|stays");
    EXPECT_FALSE(std::filesystem::exists(target));

    actions().dismissConfirmation();
    cancelled = true;
    save("img");
    EXPECT_EQ(banner(), std::nullopt) << "a cancelled dialog is silent";

    actions().chooseImageSavePath = nullptr;
    save("img");
    EXPECT_EQ(banner(), "Couldn’t save that image||stays") << "no dialog on this desktop: refused visibly";
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
} // namespace velmora::testing

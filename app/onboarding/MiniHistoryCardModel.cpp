/*
 * Holds five fixed clips and plays a timed scene over them: the rows arrive, then the key blurs
 * and is swapped for its masked form. playEntrance queues the row beats and the blur beat, and the
 * blur beat queues the mask beat. Beats only set flags and start tweens; the getters sample those
 * tweens at the executor's current time, and rowLook joins them with the fixed clip of the same
 * index. A row's index therefore means the same thing in historyRows and rowShown_.
 */
#include "app/onboarding/MiniHistoryCardModel.hpp"

#include "app/model/color/RGBAColor.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingSecretMask.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The id doubles as the checksum, so the ids given here must differ from one another.
VelmoraItem miniHistoryClip(const char* id, std::string preview, ClipboardContentType type, std::string content,
                            std::int64_t size, bool isSecure) {
    VelmoraItem item;
    item.id = id;
    item.preview = {std::move(preview), false, type};
    item.contentTypes = {type};
    item.timestamp = OnboardingFixtures::referenceDate();
    item.size = size;
    item.isSecure = isSecure;
    item.accessCount = 0;
    item.checksum = id;
    item.content = std::move(content);
    return item;
}

// The demonstration key: a made-up value in the form of a service's secret API key, never a
// working one; put together here so that no key-shaped literal sits in the source.
std::string miniHistoryDemoKey() { return std::string("pq-") + "demo-" + "x9y8w7v6u5t4s3r2q1p0"; }

// The ease-in-out of the key's blur.
const OnboardingAnimation& miniHistoryBlurCurve() {
    // Built once and shared by the blur's rise and its clearing, so each takes 0.26 s: up from 0.7
    // s to 0.96 s, then down until about 1.22 s.
    static const OnboardingAnimation curve =
        OnboardingAnimation::timingCurveOf(0.42, 0.0, 0.58, 1.0, MiniHistoryCardModel::blurSeconds);
    return curve;
}

// The tag word with only its first letter in capitals, for the row's spoken label.
std::string miniHistoryTagWord(const VelmoraItem& item) {
    if (item.contentTypes.contains(ClipboardContentType::code)) return "Code";
    if (item.contentTypes.contains(ClipboardContentType::url)) return "Link";
    return "Text";
}

} // namespace

Date OnboardingFixtures::referenceDate() { return Date::fromTimeIntervalSince1970(1'750'000'000); }

const std::vector<VelmoraItem>& OnboardingFixtures::historyRows() {
    // Built on the first call and kept for the life of the process, so references to the rows stay
    // valid between beats.
    static const std::vector<VelmoraItem> rows = [] {
        const std::string domain = SettingsSearchCatalog::webDomain;
        const std::string key = miniHistoryDemoKey();
        // The order sets the order of arrival. The count must match rowCount in the model, because
        // playEntrance indexes rowShown_ with these positions unchecked.
        return std::vector<VelmoraItem>{
            miniHistoryClip("onboarding-text", "Ship the redesign Thursday", ClipboardContentType::text,
                            "Ship the redesign Thursday — final copy locked.", 48, false),
            miniHistoryClip("onboarding-code", "let key = deriveKey(salt)", ClipboardContentType::code,
                            "let key = deriveKey(salt)", 26, false),
            miniHistoryClip("onboarding-url", domain + "/security", ClipboardContentType::url,
                            "https://" + domain + "/security", 24, false),
            miniHistoryClip("onboarding-color", "#2DD4A7", ClipboardContentType::color, "#2DD4A7", 7, false),
            miniHistoryClip(secretId, key, ClipboardContentType::text, key, static_cast<std::int64_t>(key.size()), true),
        };
    }();
    return rows;
}

MiniHistoryRowLook MiniHistoryRowLook::of(const VelmoraItem& item, bool isMasked, double blurRadius) {
    MiniHistoryRowLook look;
    // The fixture id decides this, not isSecure, so a clip with any other id is shown in full.
    const bool isSecret = item.id == OnboardingFixtures::secretId;
    if (item.contentTypes.contains(ClipboardContentType::color)) {
        look.tag = Tag::color;
        look.tagText = "COLOR";
        look.swatch = RGBAColor::fromHex(item.content).value_or(OnboardingPalette::jade());
    } else if (isSecret) {
        look.tag = Tag::secret;
        look.tagText = "SECRET · MASKED";
    } else {
        look.tag = Tag::plain;
        look.tagText = item.contentTypes.contains(ClipboardContentType::code) ? "CODE"
                       : item.contentTypes.contains(ClipboardContentType::url) ? "LINK"
                                                                               : "TEXT";
    }
    // Returns before the general label below, which reads the content aloud. The key is thus left
    // out of the spoken label even while its text is still unmasked on the line.
    if (isSecret) {
        look.value = Value::secret;
        look.valueText = isMasked ? onboardingMaskedSecret(item.content) : item.content;
        look.valueBlurRadius = blurRadius;
        look.showsLock = isMasked;
        look.accessibilityLabel = isMasked ? "API key, hidden and encrypted" : "API key";
        return look;
    }
    if (item.contentTypes.contains(ClipboardContentType::code)) {
        look.value = Value::code;
        look.valueText = item.content;
    } else if (item.contentTypes.contains(ClipboardContentType::color)) {
        look.value = Value::color;
        look.valueText = item.content + " · Velmora Jade";
    } else {
        look.value = Value::text;
        look.valueText = item.content;
    }
    look.accessibilityLabel = miniHistoryTagWord(item) + ": " + item.content;
    return look;
}

MiniHistoryCardModel::MiniHistoryCardModel(Executor& main, bool reduceMotion, Announce announce)
    : main_(main), reduceMotion_(reduceMotion), announce_(std::move(announce)), beats_(main),
      secretMasked_(reduceMotion) {
    // Sets the end state directly, since playEntrance returns at once with reduce motion: every
    // row visible and its tween at 1. The masked flag was already set in the initialiser list.
    if (reduceMotion_) {
        for (const auto& item : OnboardingFixtures::historyRows()) visibleRows_.insert(item.id);
        for (auto& row : rowShown_) row.jump(1.0);
    }
}

// All delays count from this one call: rows at 0, 0.06, 0.12, 0.18 and 0.24 s, the blur at 0.7 s.
// A second call without disappear in between would queue a second full set of beats.
void MiniHistoryCardModel::playEntrance() {
    if (reduceMotion_) return;
    const auto& rows = OnboardingFixtures::historyRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        beats_.schedule(rowInterval * static_cast<double>(i), [this, i] {
            const auto& id = OnboardingFixtures::historyRows()[i].id;
            visibleRows_.insert(id);
            rowShown_[i].animate(1.0, OnboardingMotion::entrance(), main_.now());
        });
    }
    beats_.schedule(blurStart, [this] { blurSecret(); });
}

// Must also run before the model is destroyed with beats pending, because they capture this and
// the scheduler's release does not cancel them.
void MiniHistoryCardModel::disappear() { beats_.cancelAll(); }

void MiniHistoryCardModel::blurSecret() {
    secretBlurred_ = true;
    blur_.animate(blurRadius, miniHistoryBlurCurve(), main_.now());
    // Queued only now, so leaving before the blur starts cancels the masking with it. Leaving
    // during the blur keeps secretBlurred_ true until the beats play again.
    beats_.schedule(blurSeconds, [this] { maskSecret(); });
}

// Runs as the blur reaches its peak of 2, so the text changes under the blur and clears in its
// masked form. On a replay the key is already masked, yet it blurs and is announced again.
void MiniHistoryCardModel::maskSecret() {
    secretMasked_ = true;
    secretBlurred_ = false;
    blur_.animate(0.0, miniHistoryBlurCurve(), main_.now());
    if (announce_) {
        announce_(announcement);
    } else {
        Logger("MiniHistoryCardModel").error("No announcer given: \"{}\" was not announced", {pub(announcement)});
    }
}

double MiniHistoryCardModel::rowOpacity(std::size_t index) const {
    if (index >= rowCount) return 0;
    return std::clamp(rowShown_[index].value(main_.now()), 0.0, 1.0);
}

double MiniHistoryCardModel::rowOffsetY(std::size_t index) const {
    // At tween values 0, 0.5 and 1 the row sits 8, 4 and 0 points below its place.
    if (index >= rowCount) return 0;
    return hiddenRowOffset * (1.0 - rowShown_[index].value(main_.now()));
}

// The floor keeps a tween value below zero from becoming a negative radius.
double MiniHistoryCardModel::secretBlurRadius() const { return std::max(0.0, blur_.value(main_.now())); }

bool MiniHistoryCardModel::isMoving() const {
    // One clock reading serves all six tweens, so they are judged at the same instant.
    const auto now = main_.now();
    if (blur_.isMoving(now)) return true;
    return std::any_of(rowShown_.begin(), rowShown_.end(), [&](const auto& row) { return row.isMoving(now); });
}

MiniHistoryRowLook MiniHistoryCardModel::rowLook(std::size_t index) const {
    const auto& rows = OnboardingFixtures::historyRows();
    // An index past the last row throws std::out_of_range here, whereas rowOpacity and rowOffsetY
    // return 0 for it.
    const auto& item = rows.at(index);
    const bool isSecret = item.id == OnboardingFixtures::secretId;
    return MiniHistoryRowLook::of(item, isSecret && secretMasked_, isSecret ? secretBlurRadius() : 0.0);
}

} // namespace velmora

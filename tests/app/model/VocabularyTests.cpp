/*
 * Pins the rules and raw values of several small model types: popup categories, filters,
 * sensitivity levels, quick actions, operation metrics and the derived view of a clip. The
 * category tests follow a clip from its kind, types and text to one category. The content tests
 * derive a view from a payload, turn it into JSON and read it back, separating unknown
 * identifiers, which are dropped, from bad values, which fail the whole read.
 */
#include "app/model/ClipboardContent.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardFilter.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/OperationMetrics.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/model/QuickAction.hpp"
#include "app/model/SensitivityLevel.hpp"
#include "app/model/VelmoraItem.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using T = ClipboardContentType;

TEST(PopupFilterCategoryTest, PrimaryCategoryAppliesTheTestsInOrder) {
    struct Case {
        const char* name;
        bool authored;
        ClipboardContentTypeSet types;
        std::string text;
        PopupFilterCategory expected;
    };
    const std::vector<Case> cases = {
        {"authored image", true, {T::image}, "", PopupFilterCategory::snippets},
        {"image and file", false, {T::image, T::file}, "", PopupFilterCategory::images},
        {"file", false, {T::file, T::text}, "notes.txt", PopupFilterCategory::files},
        {"code type", false, {T::code, T::url}, "", PopupFilterCategory::code},
        {"link type", false, {T::text, T::webLink}, "see this page", PopupFilterCategory::links},
        {"link prefix after spaces", false, {T::text}, "  https://example.com/page", PopupFilterCategory::links},
        {"capital scheme", false, {T::text}, "HTTPS://example.com/page", PopupFilterCategory::text},
        {"plain prose", false, {T::text}, "Meet at noon by the fountain.", PopupFilterCategory::text},
        {"empty", false, {}, "", PopupFilterCategory::text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(primaryCategory(c.authored, c.types, c.text), c.expected) << c.name;
    }
}

TEST(PopupFilterCategoryTest, OnlyTheFirstFiveThousandCharactersGoToTheCodeTest) {
    std::string prose;
    // Each round adds 16 characters, so the loop ends at 5008 and the resize cuts the prose to
    // exactly 5000.
    while (prose.size() < 5000) {
        prose += "just some words ";
    }
    prose.resize(5000);
    // The code begins right after character 5000. Shorter prose would bring it within the tested
    // part and could change the result.
    std::string text = prose + "\nint main() { return 0; }\nimport os\n";
    EXPECT_EQ(primaryCategory(false, {T::text}, text), PopupFilterCategory::text);
}

TEST(PopupFilterCategoryTest, EveryClipMatchesAllAndExactlyOneOtherCategory) {
    VelmoraItem item;
    item.id = "A";
    item.contentTypes = {T::image};
    for (bool authored : {false, true}) {
        // An item without a kind counts as not authored, so both branches are covered without
        // using the captured kind.
        item.kind = authored ? std::optional(ClipboardItemKind::authored) : std::nullopt;
        EXPECT_TRUE(matches(PopupFilterCategory::all, item));
        int matched = 0;
        // The count must be exactly one: zero would hide the clip from every specific filter, and
        // two would show it under both. Here the image clip lands in images, or in snippets once
        // it is authored.
        for (PopupFilterCategory category : allPopupFilterCategories) {
            if (category != PopupFilterCategory::all && matches(category, item)) {
                ++matched;
            }
        }
        EXPECT_EQ(matched, 1);
        EXPECT_NE(primaryCategory(authored, item.contentTypes, item.content), PopupFilterCategory::all);
    }
    EXPECT_EQ(fromRawValue<PopupFilterCategory>("snippets"), PopupFilterCategory::snippets);
}

TEST(ClipboardFilterAndSensitivityTest, RawValues) {
    // Filter raw values start with a capital and match exactly, unlike the lower-case raw values
    // of the popup categories.
    EXPECT_FALSE(fromRawValue<ClipboardFilter>("all").has_value());
    EXPECT_EQ(fromRawValue<ClipboardFilter>("All"), ClipboardFilter::all);
    EXPECT_EQ(rawValue(ClipboardFilter::recent), "Recent");
    // Levels are stored as integers from 0 to 4. A number just outside either end gives no level
    // and is not clamped to the nearest one.
    EXPECT_EQ(sensitivityLevelFromRawValue(4), SensitivityLevel::topSecret);
    EXPECT_EQ(sensitivityLevelFromRawValue(0), SensitivityLevel::publicLevel);
    EXPECT_FALSE(sensitivityLevelFromRawValue(5).has_value());
    EXPECT_FALSE(sensitivityLevelFromRawValue(-1).has_value());
}

TEST(QuickActionTest, EqualityIncludesTheCarriedValue) {
    EXPECT_EQ(QuickAction::transform(QuickAction::TextTransform::uppercase),
              QuickAction::transform(QuickAction::TextTransform::uppercase));
    EXPECT_NE(QuickAction::transform(QuickAction::TextTransform::uppercase),
              QuickAction::transform(QuickAction::TextTransform::lowercase));
    EXPECT_NE(QuickAction::saveImage(ThumbnailData::ImageFormat::png),
              QuickAction::saveImage(ThumbnailData::ImageFormat::gif));
    EXPECT_EQ(QuickAction::plain(QuickAction::Kind::copy), QuickAction::plain(QuickAction::Kind::copy));
    // A transform needs to know which transform it is, so building one through plain(), which
    // takes only a kind, throws.
    EXPECT_THROW(QuickAction::plain(QuickAction::Kind::transform), std::invalid_argument);
    // Checking the first and last entries pins the two ends of the list.
    EXPECT_EQ(name(allTextTransforms.front()), "uppercase");
    EXPECT_EQ(name(allTextTransforms.back()), "extractPostalAddresses");
    EXPECT_EQ(name(QuickAction::TextTransform::convertToJSON), "convertToJSON");
}

TEST(OperationMetricsTest, RunningMeanAndCounts) {
    OperationMetrics metrics;
    EXPECT_TRUE(metrics.operationCounts.empty());
    metrics.recordOperation(OperationType::capture, 0.2, Date(1));
    metrics.recordOperation(OperationType::capture, 0.4, Date(2));
    EXPECT_EQ(metrics.totalOperations, 2);
    // The mean of 0.2 and 0.4, compared with a tolerance because floating-point sums are not
    // exact.
    EXPECT_NEAR(metrics.averageResponseTime, 0.3, 1e-12);
    EXPECT_EQ(metrics.operationCounts, (std::map<OperationType, std::int64_t>{{OperationType::capture, 2}}));
    EXPECT_EQ(metrics.lastOperationTime, Date(2));
    // The mean runs over all operations, whatever their type: (0.2 + 0.4 - 0.3) / 3 = 0.1. The
    // negative duration is counted as given; clamping it to zero would give 0.2.
    metrics.recordOperation(OperationType::store, -0.3, Date(3));
    EXPECT_EQ(metrics.operationCounts.at(OperationType::capture), 2);
    EXPECT_EQ(metrics.operationCounts.at(OperationType::store), 1);
    EXPECT_NEAR(metrics.averageResponseTime, 0.1, 1e-12);
    // The enumerator cannot be called delete, a C++ keyword, so its name differs from its raw
    // value.
    EXPECT_EQ(rawValue(OperationType::deleteOperation), "delete");
}

TEST(ClipboardContentTest, DerivedViewOfAPayload) {
    ClipboardData data;
    // Five letters but six bytes in UTF-8, which tells a byte count from a character count in the
    // size below.
    data.text = "héllo";
    data.html = Bytes{'<', 'p', '>'};
    data.url = "https://example.com";
    data.contentTypes = {T::html, T::text, T::url, T::file};
    ClipboardContent content = ClipboardContent::derived(data, Date(50));
    // The result puts plain text before HTML whatever order the types were given in.
    EXPECT_EQ(content.dataTypes,
              (std::vector{UniformType::plainText, UniformType::html, UniformType::fileURL}));
    // Only the text and the HTML bring bytes. The file URL is listed as a data type but has no
    // content entry, so the list and the map can differ in length.
    EXPECT_EQ(content.content.size(), 2u);
    EXPECT_EQ(content.metadata.size, 6 + 3);
    // The primary type is recorded here, and text outranks html even though html was listed first.
    EXPECT_EQ(content.metadata.contentType, "text");
    EXPECT_EQ(content.metadata.checksum, "");
    EXPECT_EQ(content.sensitivityLevel, SensitivityLevel::publicLevel);
    // The metadata carries an identifier of its own, so it cannot be used to look up the content
    // by id.
    EXPECT_NE(content.metadata.identifier, content.id.uuidString());
}

TEST(ClipboardContentTest, JsonDropsUnknownTypeIdentifiersAndFailsOnBadValues) {
    ClipboardData data;
    data.text = "x";
    data.contentTypes = {T::text};
    Json json = ClipboardContent::derived(data, Date(50)).toJson();
    // The unknown identifier goes into both the list and the map, since each is filtered when
    // read.
    json["dataTypes"].push_back("org.example.unknown");
    json["content"]["org.example.unknown"] = "AAEC";
    ClipboardContent read = ClipboardContent::fromJson(json);
    EXPECT_EQ(read.dataTypes, std::vector{UniformType::plainText});
    EXPECT_EQ(read.content.size(), 1u);
    EXPECT_EQ(read.content.at(UniformType::plainText), Bytes{'x'});

    // These copies still hold the unknown identifier, which was just shown to be harmless, so each
    // throw comes from the key that was removed.
    for (const char* key : {"id", "timestamp", "dataTypes", "content", "metadata", "sensitivityLevel"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(ClipboardContent::fromJson(missing), DecodingError) << key;
    }
    Json badLevel = json;
    // Outside the range 0 to 4. Decoding fails here and does not fall back to a default level.
    badLevel["sensitivityLevel"] = 7;
    EXPECT_THROW(ClipboardContent::fromJson(badLevel), DecodingError);
    Json badBase64 = json;
    // Bad Base64 under a known identifier fails the whole read; only entries with an unknown
    // identifier are skipped.
    badBase64["content"]["public.plain-text"] = "*";
    EXPECT_THROW(ClipboardContent::fromJson(badBase64), DecodingError);
}

} // namespace
} // namespace velmora

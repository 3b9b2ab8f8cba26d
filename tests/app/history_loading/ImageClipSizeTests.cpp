/*
 * Builds an image clip with a known byte count, sends it along different ways of becoming a
 * history row, and checks that the size shown stays that count. A capture encodes and encrypts the
 * payload, writes it to the fixture's storage and returns an item whose own size is the payload's.
 * From there the item is rehydrated, kept as it is, rebuilt through its overview's JSON, or held
 * as a placeholder until a read. A second test feeds the overview readers malformed image sizes
 * and expects the other fields to survive.
 */
#include "app/capture/ClipTextRecognition.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/model/ClipByteCount.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace velmora::testing {
namespace {

// An image clip's size as every view gives it (the row, its hover card, its spoken description, the
// detail pane): the image's own bytes, never those of the sealed payload, which carries the image
// as base64 and reads about a third larger.
class ImageClipSizeTests : public LoadingFixture {
protected:
    // Divisible by three, so base64 turns it into exactly 4,124 characters without padding.
    static constexpr std::int64_t imageBytes = 3'093;

    static ClipboardData imagePayload(bool recognised) {
        ClipboardData data;
        data.contentTypes = {ClipboardContentType::image};
        Bytes image(static_cast<std::size_t>(imageBytes));
        // The cast wraps modulo 256, giving 3, 10, 17 and so on; as 7 is odd, all 256 byte values
        // occur before the pattern repeats.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        data.image = std::move(image);
        if (recognised) {
            data.ocrResult = OCRResult("Quarterly figures", {}, 0.9f, "en", Date(50), {});
        }
        return data;
    }

    // The clip as its capture (or an import) makes it: the row's size is the sealed payload's.
    VelmoraItem capturedImage(const std::string& id, const ClipboardData& data, bool recognised) {
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
        // The size given to the row is the length of the encoded JSON, taken before encryption, so
        // it counts the base64 text and the keys around it.
        VelmoraItem item = clip(id, 100, static_cast<std::int64_t>(json.size()));
        item.contentTypes = {ClipboardContentType::image};
        item.preview = recognised ? ClipTextRecognition::createPreviewWithOCR(data, nullptr)
                                  : ClipPreviewMaker::makePreview(data, nullptr);
        item.content = item.preview.text;
        return item;
    }

    // The clip rebuilt from its row and its overview, written and read back as the store does.
    static VelmoraItem throughOverview(const VelmoraItem& item, bool flat) {
        const HistoryStoreOverview written = HistoryStoreRowWriter::makeHistoryStoreOverview(item, false);
        // The overview goes through text so that both readers start from the same serialised form,
        // not from the object in memory.
        const std::string text = written.toJson().dump();
        std::optional<HistoryStoreOverview> read;
        if (flat) {
            const std::optional<FlatJSONObject> object = FlatJSONObject::parse(std::string_view(text));
            if (object) read = HistoryStoreOverview::fromFlatJSON(*object);
        } else {
            read = HistoryStoreOverview::fromJson(nlohmann::ordered_json::parse(text));
        }
        // An ASSERT cannot be used in a function that returns a value. A failed read is reported
        // here, and the item is still made from the row with an empty overview.
        EXPECT_TRUE(read.has_value());
        return HistoryRowItems::item(rowOf(item), read, false);
    }

    // The clip held as a placeholder (its row alone), after a view read its payload.
    VelmoraItem placeholderAfterARead(const VelmoraItem& captured) {
        // Needs the manager and parts that useHistory sets up, and a payload already written under
        // this id, which capturedImage has done.
        manager->insertIntoHistory(HistoryRowItems::deferredItem(rowOf(captured)));
        const std::shared_ptr<PopupHistory> popup = PopupHistoryAdapter::make(*parts);
        const ClipboardData read = await(popup->clips().retrieveClipboardData(captured.id));
        EXPECT_TRUE(read.image.has_value());
        const std::optional<std::int64_t> index = parts->clips().indexOf(captured.id);
        if (!index) {
            ADD_FAILURE() << "the placeholder left the list";
            return captured;
        }
        // Taken from the list again, not from the captured item, so the check sees what the read
        // left in the held clip.
        return parts->clips().at(static_cast<std::size_t>(*index));
    }
};

TEST_F(ImageClipSizeTests, EveryRoadToARowGivesTheImagesOwnBytes) {
    useHistory(make(false));
    const auto rehydrate = [](const VelmoraItem& item, const ClipboardData& data, bool recognised) {
        // The preview is made anew from the payload by the maker matching the road, so the
        // captured preview is not what supplies the size here.
        const HistoryRowItems::PreviewMaker makePreview = [recognised](const ClipboardData& payload) {
            return recognised ? ClipTextRecognition::createPreviewWithOCR(payload, nullptr)
                              : ClipPreviewMaker::makePreview(payload, nullptr);
        };
        return HistoryRowItems::rehydratedItem(rowOf(item), data, makePreview, {}, {});
    };
    struct Road {
        const char* name;
        bool recognised;
        std::function<VelmoraItem(const VelmoraItem& captured, const ClipboardData& data)> shown;
    };
    const std::vector<Road> roads = {
        {"loaded from its payload", false,
         [&](const VelmoraItem& captured, const ClipboardData& data) { return rehydrate(captured, data, false); }},
        {"loaded, its picture's text recognised", true,
         [&](const VelmoraItem& captured, const ClipboardData& data) { return rehydrate(captured, data, true); }},
        {"captured, its picture's text recognised", true,
         [](const VelmoraItem& captured, const ClipboardData&) { return captured; }},
        {"captured or imported, read back through its overview", false,
         [](const VelmoraItem& captured, const ClipboardData&) { return throughOverview(captured, false); }},
        {"recognised, read back through its overview", true,
         [](const VelmoraItem& captured, const ClipboardData&) { return throughOverview(captured, false); }},
        {"recognised, read back through its overview by the quick reader", true,
         [](const VelmoraItem& captured, const ClipboardData&) { return throughOverview(captured, true); }},
        {"held as a placeholder, its payload read for a view", false,
         [this](const VelmoraItem& captured, const ClipboardData&) { return placeholderAfterARead(captured); }},
    };
    // Gives each road its own id, so that no road overwrites or finds another's stored payload.
    int n = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const ClipboardData data = imagePayload(road.recognised);
        const VelmoraItem captured = capturedImage("img-" + std::to_string(n++), data, road.recognised);
        // The bound is 3,093 * 4 / 3 = 4,124, the base64 alone; the JSON around it pushes the size
        // above that. Without this gap the checks below could pass while showing the wrong figure.
        ASSERT_GT(captured.size, imageBytes * 4 / 3); // the payload's size is the larger figure
        const VelmoraItem shown = road.shown(captured, data);
        EXPECT_EQ(shownByteCount(shown), imageBytes);
        // Nor does the row's title state the payload's figure.
        const std::string payloadFigure = ByteCountFormatter::format(captured.size);
        EXPECT_THAT(shown.preview.text, ::testing::Not(::testing::HasSubstr(payloadFigure)));
    }
}

TEST_F(ImageClipSizeTests, AnOverviewsImageSizeThatIsNoByteCountLeavesTheRestReadable) {
    // A negative number, a string, a fraction, a null, and 2^64 - 1, which is beyond the signed
    // 64-bit range. Each is spliced in unquoted, so only the second arrives as a JSON string.
    for (const char* value : {"-5", "\"3093\"", "1.5", "null", "18446744073709551615"}) {
        SCOPED_TRACE(value);
        const std::string text =
            std::string(R"j({"previewText":"Image (3 KB)","searchableText":"Image (3 KB)","imageByteCount":)j") + value +
            "}";
        const HistoryStoreOverview read = HistoryStoreOverview::fromJson(nlohmann::ordered_json::parse(text));
        EXPECT_EQ(read.previewText, "Image (3 KB)");
        // Comparing the whole dump shows that the bad count is dropped, not written back as zero
        // or null, and it fixes the order of the keys as well.
        EXPECT_EQ(read.toJson().dump(), R"j({"previewText":"Image (3 KB)","searchableText":"Image (3 KB)"})j");
        const std::optional<FlatJSONObject> object = FlatJSONObject::parse(std::string_view(text));
        // The flat parser may decline the text, and then there is nothing to compare; when it
        // accepts, it must agree with the full reader.
        if (object) {
            EXPECT_EQ(HistoryStoreOverview::fromFlatJSON(*object), read);
        }
    }
}

} // namespace
} // namespace velmora::testing

#include "tests/app/history/HistoryTestSupport.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

using testing::FixedKeyProvider;
using testing::TemporaryFolder;

// Words separated by spaces, `length` bytes of them.
std::string longProse(std::size_t length) {
    std::string out;
    while (out.size() < length) out += "word ";
    out.resize(length);
    return out;
}

// A text clip holding `content`.
VelmoraItem longTextClip(std::string id, std::string content) {
    VelmoraItem item = testing::clip(std::move(id), 10);
    item.content = std::move(content);
    item.preview.text = item.content.substr(0, 40);
    return item;
}

// A row writer over a fresh history.sqlite whose secret checks are told where they ran.
class RowWriterSecretCheckTest : public ::testing::Test {
protected:
    void runAll() { ManualExecutor::runUntilAllIdle({&main, &storeQueue, &checks}); }

    template <typename T>
    T await(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runAll();
        return handle.result();
    }

    // The stored overviews' secret flags, by row id.
    std::map<std::string, std::optional<bool>> storedSecretFlags() {
        const HistoryStoreEnvelope::OpenFunction open = [this](std::span<const std::uint8_t> blob,
                                                               std::span<const std::uint8_t> aad) {
            return encryption.openHistoryEnvelope(blob, aad);
        };
        std::map<std::string, std::optional<bool>> flags;
        for (const auto& row : await(writer->database()->allClipRows())) {
            EXPECT_TRUE(row.overview) << row.id;
            if (!row.overview) continue;
            const auto meta = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                row.meta, row.id, HistoryStoreEnvelope::metaLabel, open);
            flags[row.id] =
                HistoryStoreEnvelope::openOverview(*row.overview, row.id, meta.overviewRevision, open).hasSensitiveData;
        }
        return flags;
    }

    void TearDown() override { await(writer->close()); }

    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor checks{clock};
    FixedKeyProvider keys;
    EncryptionManager encryption{keys};
    // The executor each check ran on, by the id of the clip checked.
    std::map<std::string, std::vector<Executor*>> checkedOn;
    HistoryStoreRowWriterOpener opener{keys, encryption,
                                       [this](const VelmoraItem& item) {
                                           checkedOn[item.id].push_back(Executor::current());
                                           return ClipSecretCheck::holdsSecret(item);
                                       },
                                       &storeQueue, &checks};
    std::shared_ptr<HistoryRowStore> writer = opener.open(folder / "history.sqlite");
};

// A long text takes long to scan for a secret past the scan bound: its row's write has the
// check made on the secret-check executor, and the overview is concealed by its answer.
TEST_F(RowWriterSecretCheckTest, UpsertChecksTheOverviewOffTheWritingExecutor) {
    const VelmoraItem hidden = longTextClip("Hidden", longProse(140'000) + " AKIAQ7W3ZK5M2N8P4R6T " + longProse(20'000));
    const VelmoraItem plain = longTextClip("Plain", longProse(160'000));
    for (const VelmoraItem& item : {hidden, plain}) {
        (void)await(writer->upsertRow(ClipboardHistoryMetadata::fromItem(item), item));
    }
    // Written again with a new overview (an update of a stored row): checked again, there too.
    (void)await(writer->upsertRow(ClipboardHistoryMetadata::fromItem(hidden), hidden));
    // A row written without an overview is not checked.
    (void)await(writer->upsertRow(ClipboardHistoryMetadata::fromItem(plain), std::nullopt));

    EXPECT_EQ(checkedOn["Hidden"], (std::vector<Executor*>{&checks, &checks}));
    EXPECT_EQ(checkedOn["Plain"], (std::vector<Executor*>{&checks}));
    const auto flags = storedSecretFlags();
    EXPECT_EQ(flags.at("Hidden"), std::optional<bool>(true));
    EXPECT_EQ(flags.at("Plain"), std::nullopt);
}

// A batch has the clips whose answer the caller did not give checked off the writing executor;
// a given answer stands and is not checked again.
TEST_F(RowWriterSecretCheckTest, BatchChecksOnlyTheUnansweredOverviewsOffTheWritingExecutor) {
    const std::vector<VelmoraItem> items{
        longTextClip("Hidden", longProse(140'000) + " AKIAQ7W3ZK5M2N8P4R6T " + longProse(20'000)),
        longTextClip("Plain", longProse(160'000)),
        longTextClip("SaidSecret", "nothing secret in it"),
        longTextClip("SaidPlain", "key AKIAQ7W3ZK5M2N8P4R6T"),
    };
    std::vector<ClipboardHistoryMetadata> rows;
    for (const VelmoraItem& item : items) rows.push_back(ClipboardHistoryMetadata::fromItem(item));
    (void)await(writer->insertRows(rows, std::make_shared<const std::vector<VelmoraItem>>(items),
                                   {std::nullopt, std::nullopt, true, false}));

    EXPECT_EQ(checkedOn["Hidden"], (std::vector<Executor*>{&checks}));
    EXPECT_EQ(checkedOn["Plain"], (std::vector<Executor*>{&checks}));
    EXPECT_TRUE(checkedOn["SaidSecret"].empty());
    EXPECT_TRUE(checkedOn["SaidPlain"].empty());
    const auto flags = storedSecretFlags();
    EXPECT_EQ(flags.at("Hidden"), std::optional<bool>(true));
    EXPECT_EQ(flags.at("Plain"), std::nullopt);
    EXPECT_EQ(flags.at("SaidSecret"), std::optional<bool>(true));
    EXPECT_EQ(flags.at("SaidPlain"), std::nullopt);
}

} // namespace
} // namespace velmora

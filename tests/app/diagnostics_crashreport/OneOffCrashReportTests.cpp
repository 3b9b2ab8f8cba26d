#include "app/diagnostics/CrashReportEvent.hpp"
#include "app/diagnostics/CrashReportScrubber.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct StackFrameText {
    std::uint64_t address;
    std::string name;
    std::string uuid;
    std::uint64_t offset;
};

// One thread of the call-stack tree, each frame the sub-frame of the one before.
std::string threadText(bool crashed, const std::vector<StackFrameText>& frames) {
    std::string text = R"({"threadAttributed":)" + std::string(crashed ? "true" : "false") + R"(,"callStackRootFrames":[)";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) text += R"(,"subFrames":[)";
        text += R"({"address":)" + std::to_string(frames[i].address) + R"(,"binaryName":")" + frames[i].name +
                R"(","binaryUUID":")" + frames[i].uuid + R"(","offsetIntoBinaryTextSegment":)" +
                std::to_string(frames[i].offset) + R"(,"sampleCount":1)";
    }
    for (std::size_t i = 0; i < frames.size(); ++i) text += i + 1 < frames.size() ? "}]" : "}";
    return text + "]}";
}

RetainedCrashReport reportWith(std::string callStack) {
    RetainedCrashReport report;
    report.receivedAt = Date(790000000);
    report.applicationVersion = "0.1.0";
    report.signal = 11;
    report.exceptionCode = -1;
    report.callStack = std::move(callStack);
    report.isCallStackTruncated = true;
    return report;
}

TEST(OneOffCrashReport, TheEventCarriesTheTagsExceptionThreadsAndImagesOfTheReport) {
    const std::string stack = R"({"callStacks":[)" +
                              threadText(false, {{0, "velmora", "aa11", 0}}) + "," +
                              threadText(false, {{0x5000, "velmora", "aa11", 0x1000}, {0x5100, "velmora", "aa11", 0x1100}}) + "," +
                              threadText(true, {{0x7000, "libc.so.6", "bb22", 0x7000}, {0x9000, "libc.so.6", "bb22", 0x1000}}) +
                              R"(],"callStackPerThread":true})";
    const RetainedCrashReport report = reportWith(stack);
    const CrashReporterEvent event = OneOffCrashReport::event(report);

    EXPECT_EQ(event.level, CrashReporterLevel::fatal);
    EXPECT_EQ(event.timestamp, report.receivedAt);
    EXPECT_EQ(*event.tags, (std::map<std::string, std::string>{{"crash.app_version", "0.1.0"},
                                                               {"crash.call_stack_truncated", "yes"},
                                                               {"crash.exception_code", "-1"},
                                                               {"crash.exception_type", "none"},
                                                               {"crash.signal", "11"}}));
    ASSERT_EQ(event.exceptions->size(), 1u);
    const auto& exception = event.exceptions->front();
    EXPECT_EQ(exception.type, "MetricKitCrash");
    EXPECT_EQ(exception.value, "");
    EXPECT_EQ(exception.mechanism->type, "metrickit");

    // The first thread has only a frame at address 0: it is skipped, the others keep their indices.
    ASSERT_EQ(event.threads->size(), 2u);
    EXPECT_EQ(event.threads->at(0).id, 1);
    EXPECT_EQ(event.threads->at(1).id, 2);
    EXPECT_EQ(event.threads->at(1).crashed, true);
    // Frames from the last to the first; a frame at its own offset has no image address.
    const auto& crashedFrames = event.threads->at(1).stacktrace->frames;
    ASSERT_EQ(crashedFrames.size(), 2u);
    EXPECT_EQ(crashedFrames[0].instructionAddress, 0x9000u);
    EXPECT_EQ(crashedFrames[0].imageAddress, 0x8000u);
    EXPECT_EQ(crashedFrames[1].instructionAddress, 0x7000u);
    EXPECT_FALSE(crashedFrames[1].imageAddress);
    EXPECT_FALSE(event.threads->at(1).stacktrace->registers);
    // One image per binary met, in the order met.
    ASSERT_EQ(event.debugImages->size(), 2u);
    EXPECT_EQ(event.debugImages->at(0).debugID, "aa11");
    EXPECT_EQ(event.debugImages->at(0).imageAddress, 0x4000u);
    EXPECT_EQ(event.debugImages->at(1).codeFile, "libc.so.6");
    EXPECT_EQ(exception.threadID, 2);
    EXPECT_EQ(exception.stacktrace, event.threads->at(1).stacktrace);
    EXPECT_EQ(event.extra, (CrashReporterObject{{"velmora.metrickit.threads", 2}}));

    // The scrubber keeps the stacks of such an event.
    const auto scrubbed = CrashEventScrubber::scrub(event);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(scrubbed->threads->size(), 2u);
    EXPECT_EQ(scrubbed->debugImages->size(), 2u);

    const auto attachment = OneOffCrashReport::attachment(report);
    EXPECT_EQ(attachment.fileName, "call-stack.json");
    EXPECT_EQ(attachment.contentType, "application/json");
    EXPECT_EQ(std::string(attachment.data.begin(), attachment.data.end()), stack);
}

TEST(OneOffCrashReport, AnUnreadableCallStackGivesAnEventWithoutThreads) {
    const CrashReporterEvent event = OneOffCrashReport::event(reportWith("not a call stack"));
    EXPECT_FALSE(event.threads);
    EXPECT_FALSE(event.debugImages);
    EXPECT_FALSE(event.extra);
    ASSERT_EQ(event.exceptions->size(), 1u);
    EXPECT_FALSE(event.exceptions->front().stacktrace);
    EXPECT_EQ(event.tags->size(), 5u);
}

} // namespace
} // namespace velmora

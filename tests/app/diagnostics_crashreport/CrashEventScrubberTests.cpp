/*
 * Pins down what a crash event may still contain after scrubbing. Events filled with paths, source
 * text and other detail go through the scrubber, and the tests compare what comes back; an event
 * that is not fatal gives nothing at all. Stacks, contexts and tags are each cut by a rule of
 * their own, and a MetricKit event also needs a thread count that agrees with its threads to keep
 * its stacks. The file name rules are then checked directly, on paths cut to their last component.
 */
#include "app/diagnostics/CrashReportScrubber.hpp"
#include "platform/crashreport/CrashReportFieldShapes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Paths, variables, source lines and a register are all filled in, so a field that is absent from
// the result was removed by the scrubber and not merely never set.
CrashReporterStackTrace stackWithFrame() {
    CrashReporterFrame frame;
    frame.package = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    frame.filename = "/home/builder/src/velmora/app/history/ClipboardManager.cpp";
    frame.lineNumber = 77;
    frame.instructionAddress = 0x1234;
    frame.vars = CrashReporterObject{{"x", 1}};
    frame.contextLine = "int x = 1;";
    frame.preContext = std::vector<std::string>{"a"};
    frame.postContext = std::vector<std::string>{"b"};
    return {{frame}, std::map<std::string, std::uint64_t>{{"rip", 1}}};
}

// The count goes into extra and the second argument sets how many threads the event really has, so
// a caller can make the two disagree; nullopt leaves extra unset. The same stack sits in the
// exception, in each thread and in the event itself, since the scrubber has to treat all three
// places alike.
CrashReporterEvent metricKitEvent(std::optional<CrashReporterValue> threadCount, std::size_t threads) {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    CrashReporterException exception;
    exception.type = "MetricKitCrash";
    exception.mechanism = CrashReporterMechanism{"metrickit", "desc", CrashReporterObject{{"k", 1}}};
    exception.stacktrace = stackWithFrame();
    // Refers to the thread with id 0, the one whose flag the loop below sets.
    exception.threadID = 0;
    event.exceptions = std::vector{exception};
    event.threads.emplace();
    for (std::size_t i = 0; i < threads; ++i) {
        event.threads->push_back({static_cast<std::int64_t>(i), i == 0, stackWithFrame()});
    }
    event.stacktrace = stackWithFrame();
    event.debugImages = std::vector<CrashReporterDebugImage>{{"elf", "ab12", "/usr/lib/velmora/velmora", 0x1000}};
    if (threadCount) event.extra = CrashReporterObject{{"velmora.metrickit.threads", *threadCount}};
    return event;
}

TEST(CrashEventScrubber, OnlyFatalEventsPass) {
    for (const auto level : {CrashReporterLevel::error, CrashReporterLevel::warning, CrashReporterLevel::info,
                             CrashReporterLevel::debug}) {
        // The count matches the single thread, so the level alone can be the reason for the
        // refusal. The same event passes as fatal at the end of the test.
        CrashReporterEvent event = metricKitEvent(1, 1);
        event.level = level;
        EXPECT_FALSE(CrashEventScrubber::scrub(event));
    }
    // An absent level is refused like a lower one, not taken as fatal.
    CrashReporterEvent noLevel = metricKitEvent(1, 1);
    noLevel.level.reset();
    EXPECT_FALSE(CrashEventScrubber::scrub(noLevel));
    EXPECT_TRUE(CrashEventScrubber::scrub(metricKitEvent(1, 1)));
}

TEST(CrashEventScrubber, AMetricKitEventKeepsItsStacksOnlyWhenTheThreadCountMatches) {
    // Only an integer equal to the number of threads counts. With 2 threads, the integer 2 keeps
    // the stacks, while the text "2", the floating-point 2.0, the integer 3 and a missing count
    // drop them. A mismatch cuts the event down but does not refuse it.
    const struct {
        const char* name;
        std::optional<CrashReporterValue> count;
        std::size_t threads;
        bool kept;
    } cases[] = {
        {"matching count", CrashReporterValue(2), 2, true},
        {"missing count", std::nullopt, 2, false},
        {"count as text", CrashReporterValue("2"), 2, false},
        {"count as a number", CrashReporterValue(2.0), 2, false},
        {"different count", CrashReporterValue(3), 2, false},
    };
    for (const auto& c : cases) {
        const auto scrubbed = CrashEventScrubber::scrub(metricKitEvent(c.count, c.threads));
        ASSERT_TRUE(scrubbed) << c.name;
        // Threads, stacks, images and the exception's thread id stay or go together, so no id is
        // left pointing at a thread that was removed.
        EXPECT_EQ(scrubbed->threads.has_value(), c.kept) << c.name;
        EXPECT_EQ(scrubbed->stacktrace.has_value(), c.kept) << c.name;
        EXPECT_EQ(scrubbed->debugImages.has_value(), c.kept) << c.name;
        const auto& exception = scrubbed->exceptions->front();
        EXPECT_EQ(exception.stacktrace.has_value(), c.kept) << c.name;
        EXPECT_EQ(exception.threadID.has_value(), c.kept) << c.name;
        // The count is only an input to the decision: extra goes even when the count matched.
        EXPECT_FALSE(scrubbed->extra) << c.name;
        // The exception's type and mechanism type stay; value, description and data go.
        EXPECT_EQ(exception.type, "MetricKitCrash");
        EXPECT_EQ(exception.mechanism->type, "metrickit");
        EXPECT_FALSE(exception.value || exception.mechanism->description || exception.mechanism->data);
    }
    // Without a "metrickit" mechanism the threads stay whatever the count says.
    CrashReporterEvent signal = metricKitEvent(CrashReporterValue("x"), 2);
    // Changing nothing but the mechanism type shows that it selects the count rule. Under
    // "metrickit" the text "x" would have cost the event its threads.
    signal.exceptions->front().mechanism->type = "signal";
    const auto scrubbed = CrashEventScrubber::scrub(signal);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(scrubbed->threads->size(), 2u);
}

TEST(CrashEventScrubber, StacksKeepFileNamesOnlyAndEmptyRegisters) {
    const auto scrubbed = CrashEventScrubber::scrub(metricKitEvent(1, 1));
    ASSERT_TRUE(scrubbed);
    // These optionals can be dereferenced unchecked because a count of 1 matches the one thread,
    // so all three stacks were kept.
    for (const auto* trace : {&*scrubbed->stacktrace, &*scrubbed->threads->front().stacktrace,
                              &*scrubbed->exceptions->front().stacktrace}) {
        // The register map stays present and loses its entries, which differs from having no map.
        ASSERT_TRUE(trace->registers);
        EXPECT_TRUE(trace->registers->empty());
        const auto& frame = trace->frames.front();
        EXPECT_EQ(frame.package, "libc.so.6");
        EXPECT_EQ(frame.filename, "ClipboardManager.cpp");
        EXPECT_EQ(frame.lineNumber, 77);
        EXPECT_EQ(frame.instructionAddress, 0x1234u);
        EXPECT_FALSE(frame.vars || frame.contextLine || frame.preContext || frame.postContext);
    }
    EXPECT_EQ(scrubbed->debugImages->front().codeFile, "velmora");
    EXPECT_EQ(scrubbed->debugImages->front().imageAddress, 0x1000u);
}

TEST(CrashEventScrubber, AbsentContextsAndTagsStayAbsent) {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    const auto scrubbed = CrashEventScrubber::scrub(event);
    ASSERT_TRUE(scrubbed);
    // Absent stays nullopt and does not turn into an empty map. Contexts that were present but
    // lose all their keys come back as an empty map instead, as the next test expects.
    EXPECT_FALSE(scrubbed->contexts);
    EXPECT_FALSE(scrubbed->tags);
}

TEST(CrashEventScrubber, ContextsAreCutToTheListAndTraceIdentifiersMustBeLowerCaseHex) {
    // Well-formed identifiers here are 32 and 16 lower-case hex digits. Each is judged on its own:
    // one upper-case letter in the trace id removes that key, and span_id stays.
    const std::string traceID(32, 'a');
    const std::string spanID(16, 'b');
    const struct {
        const char* name;
        CrashReportContexts contexts;
        CrashReportContexts expected;
    } cases[] = {
        {"trace id with an upper-case letter",
         {{"trace", {{"trace_id", "A" + std::string(31, 'a')}, {"span_id", spanID}}}},
         {{"trace", {{"span_id", spanID}}}}},
        {"both identifiers malformed", {{"trace", {{"trace_id", "x"}, {"span_id", 5}}}}, {}},
        {"well formed", {{"trace", {{"trace_id", traceID}, {"span_id", spanID}}}},
         {{"trace", {{"trace_id", traceID}, {"span_id", spanID}}}}},
        {"os with unlisted keys only", {{"os", {{"kernel_version", "6.1"}, {"rooted", false}}}}, {}},
        {"unlisted contexts", {{"culture", {{"locale", "en"}}}, {"runtime", {{"name", "x"}}}}, {}},
        {"listed keys", {{"app", {{"app_version", "0.1.0"}, {"app_build", "7"}, {"app_name", "V"}}}, {"device", {{"arch", "aarch64"}, {"model", "m"}}}},
         {{"app", {{"app_version", "0.1.0"}, {"app_build", "7"}}}, {"device", {{"arch", "aarch64"}}}}},
    };
    for (const auto& c : cases) {
        CrashReporterEvent event;
        event.level = CrashReporterLevel::fatal;
        event.contexts = c.contexts;
        const auto scrubbed = CrashEventScrubber::scrub(event);
        ASSERT_TRUE(scrubbed);
        // A context left without keys goes as a whole: os with only kernel_version and rooted
        // leaves no empty os entry behind.
        EXPECT_EQ(scrubbed->contexts, c.expected) << c.name;
    }
}

TEST(CrashEventScrubber, OnlyTheFiveCrashTagsStayWithTheirValues) {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.tags = std::map<std::string, std::string>{{"crash.signal", "11"},
                                                    {"crash.exception_code", "-3"},
                                                    {"velmora.metrickit.threads", "2"},
                                                    {"os", "Linux"}};
    const auto scrubbed = CrashEventScrubber::scrub(event);
    ASSERT_TRUE(scrubbed);
    // Tags are chosen by exact name and their values are left as they are, so "-3" keeps its sign.
    // The thread count is no listed tag, and neither is os, although a context may have that name.
    EXPECT_EQ(*scrubbed->tags, (std::map<std::string, std::string>{{"crash.exception_code", "-3"}, {"crash.signal", "11"}}));
}

TEST(CrashEventScrubber, IsHexWantsLowerCaseTextOfTheExactLength) {
    const struct {
        CrashReporterValue value;
        std::size_t length;
        bool expected;
    } cases[] = {
        {"0123456789abcdef", 16, true}, {"0123456789ABCDEF", 16, false}, {"0123456789abcde", 16, false},
        {"0123456789abcdefa", 16, false}, {"0123456789abcdeg", 16, false}, {12345, 5, false},
        {nullptr, 0, false},
    };
    // The type is checked as well as the text: the number 12345 fails at length 5, and a null
    // value or a null pointer does not pass as an empty text of length 0.
    for (const auto& c : cases) EXPECT_EQ(CrashEventScrubber::isHex(&c.value, c.length), c.expected);
    EXPECT_FALSE(CrashEventScrubber::isHex(nullptr, 0));
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST(CrashReportFieldShapes, PathsAreCutToTheirLastComponentAndOnlyBinaryOrSourceNamesStay) {
    // A name needs more than a familiar ending. Digits may follow .so, as in libQt6Core.so.6.4.2,
    // but not the x of libfoo.so.x; .so alone has nothing before it, and a space or an @ rules out
    // a name that ends in .cpp.
    const struct {
        const char* value;
        const char* lastComponent;
        bool kept;
    } cases[] = {
        {"/home/alice/src/velmora/app/history/ClipboardManager.cpp", "ClipboardManager.cpp", true},
        {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2", "libQt6Core.so.6.4.2", true},
        {"/lib64/ld-linux-x86-64.so.2", "ld-linux-x86-64.so.2", true},
        {"/usr/bin/velmora", "velmora", true},
        {"Task.hpp", "Task.hpp", true},
        {"/usr/lib/velmora/", "velmora", true},
        {"/home/alice/Documents/notes.txt", "notes.txt", false},
        {"/home/alice/", "alice", false},
        {"libfoo.so.x", "libfoo.so.x", false},
        {".so", ".so", false},
        {"my notes.cpp", "my notes.cpp", false},
        {"alice@example.com.cpp", "alice@example.com.cpp", false},
    };
    for (const auto& c : cases) {
        // A trailing slash does not give an empty name: "/usr/lib/velmora/" gives "velmora". The
        // name check sees only this last component, so a bare word such as a home folder's name is
        // refused while "velmora" is accepted.
        EXPECT_EQ(CrashReportFieldShapes::lastPathComponent(c.value), c.lastComponent) << c.value;
        EXPECT_EQ(CrashReportFieldShapes::isBinaryOrSourceFileName(CrashReportFieldShapes::lastPathComponent(c.value)),
                  c.kept) << c.value;
    }
}

} // namespace
} // namespace velmora

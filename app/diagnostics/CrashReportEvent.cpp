/*
 * Builds a crash reporter event from one retained crash. event() fills in the fixed fields and the
 * tags, then attachStack() parses the call stack and adds threads, images and the crashed thread's
 * trace. A call stack that does not parse, or has no usable frame, leaves the event without
 * threads, while attachment() carries the raw text regardless.
 */
#include "app/diagnostics/CrashReportEvent.hpp"

#include "app/diagnostics/RetainedCrashReport.hpp"

#include <set>

namespace velmora {

namespace {

std::string oneOffNumberTag(const std::optional<std::int64_t>& number) {
    // A zero is written as "0", so "none" means the number was absent.
    return number ? std::to_string(*number) : "none";
}

} // namespace

std::map<std::string, std::string> OneOffCrashReport::tags(const RetainedCrashReport& report) {
    return {
        {"crash.app_version", report.applicationVersion},
        {"crash.exception_type", oneOffNumberTag(report.exceptionType)},
        {"crash.exception_code", oneOffNumberTag(report.exceptionCode)},
        {"crash.signal", oneOffNumberTag(report.signal)},
        {"crash.call_stack_truncated", report.isCallStackTruncated ? "yes" : "no"},
    };
}

CrashReporterEvent OneOffCrashReport::event(const RetainedCrashReport& report) {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.timestamp = report.receivedAt;
    event.tags = tags(report);
    CrashReporterException exception;
    exception.value = "";
    exception.type = "MetricKitCrash";
    exception.mechanism = CrashReporterMechanism{"metrickit", std::nullopt, std::nullopt};
    attachStack(report, event, exception);
    event.exceptions = std::vector<CrashReporterException>{std::move(exception)};
    return event;
}

void OneOffCrashReport::attachStack(const RetainedCrashReport& report, CrashReporterEvent& event,
                                    CrashReporterException& exception) {
    const auto parsed = RetainedCrashReport::threads(report.callStack);
    if (!parsed) return;
    std::vector<CrashReporterThread> threads;
    std::vector<CrashReporterDebugImage> images;
    std::set<std::string> imagesMet;
    for (std::size_t index = 0; index < parsed->size(); ++index) {
        const auto& source = (*parsed)[index];
        CrashReporterStackTrace trace;
        // Frames are added in reverse, so the first parsed frame of a thread ends up last in its
        // trace.
        for (auto frame = source.frames.rbegin(); frame != source.frames.rend(); ++frame) {
            if (frame->address == 0) continue;
            CrashReporterFrame made;
            made.package = frame->binaryName;
            made.instructionAddress = frame->address;
            // The subtraction is unsigned, so an offset above the address would wrap round.
            // Address 0x5000 with offset 0x1200 gives an image at 0x3E00; when the offset is not
            // smaller, the frame keeps its instruction address and names no image address.
            if (frame->address > frame->offsetIntoBinaryTextSegment) {
                const std::uint64_t imageAddress = frame->address - frame->offsetIntoBinaryTextSegment;
                made.imageAddress = imageAddress;
                // Each UUID is listed once, with the name and address from the first frame that
                // mentions it.
                if (imagesMet.insert(frame->binaryUUID).second) {
                    // Our binaries are ELF objects, named by their build ids.
                    images.push_back({"elf", frame->binaryUUID, frame->binaryName, imageAddress});
                }
            }
            trace.frames.push_back(std::move(made));
        }
        if (trace.frames.empty()) continue;
        // The id is the position in the parsed list, not in the output: if thread 1 has no usable
        // frames, the others remain 0 and 2.
        threads.push_back({static_cast<std::int64_t>(index), source.isCrashed, std::move(trace)});
    }
    if (threads.empty()) return;
    // The exception takes a copy of the first crashed thread's trace, and has to do so before
    // `threads` is moved into the event. With no crashed thread it carries neither id nor trace.
    for (const auto& thread : threads) {
        if (thread.crashed == true) {
            exception.threadID = thread.id;
            exception.stacktrace = thread.stacktrace;
            break;
        }
    }
    event.extra = CrashReporterObject{{"velmora.metrickit.threads", static_cast<std::int64_t>(threads.size())}};
    event.threads = std::move(threads);
    event.debugImages = std::move(images);
}

CrashReporterAttachment OneOffCrashReport::attachment(const RetainedCrashReport& report) {
    return {"call-stack.json", "application/json", Bytes(report.callStack.begin(), report.callStack.end())};
}

} // namespace velmora

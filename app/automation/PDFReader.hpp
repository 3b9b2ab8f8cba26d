#pragma once

#include "app/automation/PayloadImageReader.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class Executor;
class SerialQueue;

// Reads one PDF at a time for the payload check, on its own serial queue and
// under a deadline. A second read while one runs is turned away (`busy`), not
// queued; the caller only suspends, and is resumed exactly once by whichever
// comes first: the read's end, the deadline, or its cancellation. A read that
// lost the race is told to stop (its `abandoned` query answers true), and the
// reader stays busy until it has.
class PDFReader {
public:
    using PDFReading = velmora::PDFReading;
    using ReadDocument = std::function<PDFReading(const Bytes& pdf, const std::function<bool()>& abandoned)>;

    struct Outcome {
        enum class Kind { read, timedOut, cancelled, busy };
        Kind kind = Kind::busy;
        PDFReading reading = {};
        bool operator==(const Outcome&) const = default;
    };

    static constexpr std::chrono::milliseconds sharedDeadline{5000};

    // `timer` runs the deadline (a ManualExecutor in tests).
    PDFReader(Executor& timer, std::chrono::nanoseconds deadline, ReadDocument readDocument);
    ~PDFReader();
    PDFReader(const PDFReader&) = delete;
    PDFReader& operator=(const PDFReader&) = delete;

    // Suspends the caller and resumes it on the executor it called from.
    Task<Outcome> read(Bytes pdf, CancellationToken cancellation = {});

    bool isBusy() const;

private:
    struct State;
    Executor& timer_;
    std::chrono::nanoseconds deadline_;
    ReadDocument readDocument_;
    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace velmora

/*
 * Reads the clipboard on the concurrent executor and hands the reading, on the main executor, to
 * everyone who is waiting for it. paste, pasteKept and learnContent each queue a callback and then
 * call startRead, which posts a read unless one is already out. When the reading lands, it is
 * remembered with its change count for knownReading, and the queue is served in order. The posted
 * tasks share ownership of the state, so they can finish after the FieldPaste is gone.
 */
#include "app/design/FieldPaste.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace velmora {

// What the reads and the paste share; main executor only, but for `clipboard`, which the
// concurrent executor reads.
struct FieldPaste::Shared {
    Shared(const Pasteboard& clipboard, Executor& main, Executor& concurrent)
        : clipboard(clipboard), main(main), concurrent(concurrent) {}

    // The clipboard and both executors are only referenced, so they must outlive any read still
    // out, even when the FieldPaste does not.
    const Pasteboard& clipboard;
    Executor& main;
    Executor& concurrent;
    Logger logger{"FieldPaste"};
    bool reading = false;
    // Who waits on the read that is out, in the order they asked.
    std::deque<std::function<void(const FieldPasteReading&)>> waiting;
    // The last reading and the clipboard's change count it was read at.
    std::optional<std::pair<std::int64_t, FieldPasteReading>> last;
};

namespace {

bool fieldPasteOffersType(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

FieldPasteReading readFieldPaste(const Pasteboard& clipboard) {
    FieldPasteReading reading;
    reading.types = clipboard.types();
    const auto& types = reading.types;
    if (fieldPasteOffersType(types, PasteboardTypes::plainTextUTF8)) {
        reading.plainText = clipboard.string(PasteboardTypes::plainTextUTF8);
    }
    // Also tried when the UTF-8 type was offered but gave no text. An empty string counts as found
    // and ends the search.
    if (!reading.plainText && fieldPasteOffersType(types, PasteboardTypes::plainText)) {
        reading.plainText = clipboard.string(PasteboardTypes::plainText);
    }
    if (fieldPasteOffersType(types, PasteboardTypes::html)) reading.html = clipboard.string(PasteboardTypes::html);
    if (fieldPasteOffersType(types, PasteboardTypes::uriList)) {
        reading.uriList = clipboard.string(PasteboardTypes::uriList);
    }
    return reading;
}

} // namespace

FieldPaste::FieldPaste(const Pasteboard& clipboard, Executor& main, Executor& concurrent)
    : shared_(std::make_shared<Shared>(clipboard, main, concurrent)) {}

FieldPaste::~FieldPaste() = default;

namespace {

void landFieldPaste(FieldPasteTarget* field, const FieldPasteReading& reading, const Logger& logger) {
    if (field == nullptr || !field->takesPasteNow()) {
        logger.info("A paste landed after its field was closed or lost the keyboard: nothing was put in");
        return;
    }
    field->insertPaste(reading);
    // What was put in is never logged: it may be a password.
    logger.debug("A paste landed in its field");
}

} // namespace

void FieldPaste::paste(std::weak_ptr<FieldPasteTarget> target) {
    shared_->waiting.push_back(
        [target = std::move(target), logger = shared_->logger](const FieldPasteReading& reading) {
            // The locked pointer lives until the call ends, so the field cannot be destroyed
            // during insertPaste. If it is already gone, the lock gives null and the paste is
            // dropped.
            landFieldPaste(target.lock().get(), reading, logger);
        });
    startRead();
}

void FieldPaste::pasteKept(std::shared_ptr<FieldPasteTarget> target) {
    shared_->waiting.push_back(
        [target = std::move(target), logger = shared_->logger](const FieldPasteReading& reading) {
            landFieldPaste(target.get(), reading, logger);
        });
    startRead();
}

void FieldPaste::learnContent(std::function<void(const FieldPasteReading&)> known) {
    // The callback also runs after a failed read, with an empty reading, so it cannot tell that
    // from an empty clipboard.
    shared_->waiting.push_back(std::move(known));
    startRead();
}

std::optional<FieldPasteReading> FieldPaste::knownReading() const {
    // A reading taken at count 7 is no longer known once the clipboard's count is 8.
    if (!shared_->last || shared_->last->first != shared_->clipboard.changeCount()) return std::nullopt;
    return shared_->last->second;
}

void FieldPaste::startRead() {
    // Callers queue their callback before calling this, so returning here still leaves them to be
    // served by the read that is out.
    if (shared_->reading) return;
    shared_->reading = true;
    shared_->concurrent.post([shared = shared_] {
        // The count first: content that changes during the read is not taken for this reading's.
        std::int64_t count = shared->clipboard.changeCount();
        FieldPasteReading reading;
        try {
            reading = readFieldPaste(shared->clipboard);
        } catch (const std::exception& error) {
            shared->logger.error("A paste could not read the clipboard: {}", {pub(std::string(error.what()))});
            // Marks the reading as failed: it is not remembered and the previous one stays, but
            // the waiting callbacks still run and the next request can start a new read.
            count = -1;
        }
        shared->main.post([shared, count, reading = std::move(reading)] {
            shared->reading = false;
            if (count >= 0) shared->last = std::make_pair(count, reading);
            // Taken out before the calls, so a callback that asks for another paste adds to a new
            // queue and not to the one being walked. The reading flag is already cleared, so that
            // request starts its own read.
            auto waiting = std::exchange(shared->waiting, {});
            for (auto& land : waiting) land(reading);
        });
    });
}

} // namespace velmora

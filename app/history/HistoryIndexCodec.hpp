#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace velmora {

// The one reader of the legacy history index "history.json" and of its
// set-aside copies. The file is either a sealed envelope (JSON form of
// EncryptedData) whose associated data is the history index label and whose
// plaintext is the rows text, or, from earlier installations, the rows text
// itself: a JSON array of header rows. Nothing writes this format any more.
class HistoryIndexCodec {
public:
    using Opener = std::function<Bytes(const EncryptedData&)>;

    // A sealed file whose envelope does not carry the history index label.
    class Failure : public std::runtime_error {
    public:
        Failure() : std::runtime_error("The sealed file is not a history index") {}
        bool operator==(const Failure&) const { return true; }
    };

    struct RowsJSON {
        Bytes json;
        bool wasReadableForm = false;
    };

    struct Decoded {
        std::vector<ClipboardHistoryMetadata> rows;
        std::int64_t droppedRowCount = 0;
        bool wasReadableForm = false;
    };

    static const Bytes& sealedLabel();

    // Unwraps the file to its rows text. Bytes that are not an envelope are
    // returned as they are (the readable form); an envelope with another or no
    // label throws Failure without calling the opener; the opener's errors pass.
    static RowsJSON rowsJSON(const Bytes& data, const Opener& open);

    // The rows in file order; elements that do not read as a row are counted
    // and left out. Throws what rowsJSON throws, or the JSON error when the
    // rows text is not a JSON array.
    static Decoded decode(const Bytes& data, const Opener& open, Date readingTime = Date::now());
};

} // namespace velmora

/*
 * Puts the state of the clipboard history store into words for the user: a short title, a full
 * message and a one-line tool tip. Each of the three switches on `kind`, then builds its text from
 * the counts and flags held in the object, which it leaves unchanged. The optional sentences come
 * from helpers that return either nothing or text with its own leading space or comma, so callers
 * append them without a check. Singular and plural are chosen count by count, so a change of
 * wording has to be made in both forms.
 */
#include "app/history/HistoryStoreAttention.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmora {

// Works from the given count alone and reads no field. Below one it returns an empty string, so a
// caller can use the result to see whether there is anything to say.
std::string HistoryStoreAttention::clearKeepsUnopenedClips(std::int64_t unopened) {
    if (unopened < 1) return {};
    return "Velmora can't open " + std::to_string(unopened) + " of its clips, so it can't tell whether " +
           (unopened == 1 ? "it is pinned: it is kept." : "they are pinned: they are kept.");
}

// The two recovery kinds share their pair of titles: a repair is claimed when
// broughtEveryPayloadBack() holds, and otherwise the title says that part of the history is lost.
std::string HistoryStoreAttention::title() const {
    switch (kind) {
    case Kind::damagedFileSetAside:
        return broughtEveryPayloadBack() ? "Velmora repaired its clipboard history"
                                         : "Velmora couldn't recover all of its clipboard history";
    case Kind::unavailable: return "Velmora can't open its clipboard history";
    // "1 of its clips" reads correctly too, so this title needs no singular form, unlike the one
    // for clipsWithoutContent.
    case Kind::clipsDoNotOpen: return "Velmora can't open " + std::to_string(unopenedClips) + " of its clips";
    case Kind::emptyStoreRebuilt:
        return broughtEveryPayloadBack() ? "Velmora repaired its clipboard history"
                                         : "Velmora couldn't recover all of its clipboard history";
    case Kind::clipsWithoutContent:
        return "The content of " + std::to_string(unopenedClips) + (unopenedClips == 1 ? " clip is" : " clips is") +
               " missing";
    }
    // Reached when `kind` matches no case above. The switch has no default, which lets a compiler
    // warn when a new kind is left out.
    return "Velmora";
}

namespace {

// Zero takes the plural: the tool tip can read "0 clips recovered".
std::string clipCount(std::int64_t count) { return count == 1 ? "1 clip" : std::to_string(count) + " clips"; }

// "3 from the damaged file and 6 from the clips' payload files": where the recovered clips came from.
std::string recoverySources(const HistoryStoreAttention& attention, const char* lastJoin) {
    // Sources with a count of zero are left out, and the order is fixed: damaged file, payload
    // files, memory. With no source at all the result is empty, so both callers look at
    // recoveredClips() before they use it.
    std::vector<std::string> parts;
    if (attention.fromDamagedFile > 0)
        parts.push_back(std::to_string(attention.fromDamagedFile) + " from the damaged file");
    if (attention.fromPayloadFiles > 0) {
        parts.push_back(std::to_string(attention.fromPayloadFiles) + " from the clips' payload files");
    }
    if (attention.fromMemory > 0) parts.push_back(std::to_string(attention.fromMemory) + " from this session's memory");
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // `lastJoin` stands before the last part alone and commas stand between the others. Counts
        // of 3, 6 and 2 with " and " give "3 from the damaged file, 6 from the clips' payload
        // files and 2 from this session's memory"; with two parts there is no comma.
        if (i > 0) joined += i + 1 == parts.size() ? lastJoin : ", ";
        joined += parts[i];
    }
    return joined;
}

// The one source all recovered clips came from, as the sentence names it; none when several.
std::optional<std::string> soleSource(const HistoryStoreAttention& attention) {
    // Each comparison adds 0 or 1, so this counts the sources and not the clips: 3 clips from the
    // damaged file and none from elsewhere make 1.
    const int sources = (attention.fromDamagedFile > 0) + (attention.fromPayloadFiles > 0) + (attention.fromMemory > 0);
    if (sources != 1) return std::nullopt;
    // "it" is the damaged file, which the sentence in message() has already named before this
    // phrase is added.
    if (attention.fromDamagedFile > 0) return "from it";
    if (attention.fromPayloadFiles > 0) return "from the clips' payload files";
    return "from this session's memory";
}

// " 3 clips it lists could not be recovered: their payload files are missing.", or nothing.
std::string unrecovered(const HistoryStoreAttention& attention) {
    // Starts with a space because it follows a finished sentence; the same holds for the two
    // longer helpers below.
    if (attention.withoutPayload < 1) return {};
    return " " + clipCount(attention.withoutPayload) + " it lists could not be recovered: " +
           (attention.withoutPayload == 1 ? "its payload file is missing." : "their payload files are missing.");
}

std::string payloadFileCount(std::int64_t count) {
    return count == 1 ? "1 payload file" : std::to_string(count) + " payload files";
}

// The payload files without a row that did not come back, and why; nothing when none.
std::string payloadsNotBroughtBack(const HistoryStoreAttention& attention) {
    // The two reasons are independent. When both counts are above zero, both sentences appear, the
    // files that can't be opened first.
    std::string text;
    if (attention.unopenedPayloads > 0) {
        const bool one = attention.unopenedPayloads == 1;
        text += " " + payloadFileCount(attention.unopenedPayloads) +
                " without a row can't be opened: " + (one ? "it is" : "they are") +
                " sealed with a key this computer's keyring doesn't hold (the keyring was reset, or the data folder "
                "came from another computer), or damaged. Velmora leaves " +
                (one ? "it" : "them") + " untouched in its data folder and doesn't show " + (one ? "it." : "them.");
    }
    if (attention.payloadsLeftByDate > 0) {
        const bool one = attention.payloadsLeftByDate == 1;
        text += " " + payloadFileCount(attention.payloadsLeftByDate) + " without a row " + (one ? "was" : "were") +
                " not brought back: " + (one ? "it is" : "they are") +
                " older than the last Clear History or than the newest clip history.sqlite holds, and this history "
                "kept no record of which clips were erased before then. Velmora leaves " +
                (one ? "it" : "them") + " untouched in its data folder.";
    }
    return text;
}

// What a payload file does not hold, and so what the clips made again from one lack; nothing
// when none was. A payload holds its clip's dates unless it is older than that.
std::string notRecoveredFromPayloads(const HistoryStoreAttention& attention) {
    // Clips from the damaged file or from memory don't count here, because what this text says is
    // missing concerns payload files alone.
    const std::int64_t total = attention.fromPayloadFiles;
    if (total < 1) return {};
    const bool one = total == 1;
    const std::string recovered =
        one ? "the clip recovered from one is" : "the " + clipCount(total) + " recovered from them are";
    // Keeps the undated count within the total, so the text can't speak of more undated clips than
    // were recovered: 5 undated of 3 becomes 3 and takes the branch below. The early return above
    // ensures a total of at least 1, which keeps the bounds in order.
    const std::int64_t undated = std::clamp<std::int64_t>(attention.undatedFromPayloadFiles, 0, total);
    if (undated == total) {
        return std::string(" A payload file doesn't hold when its clip was copied or last changed, the application "
                           "it came from, or its pin, so these could not be recovered: ") +
               recovered + " dated when " + (one ? "its payload file was" : "their payload files were") +
               " written, unpinned, and without a source application.";
    }
    std::string text = " A payload file doesn't hold the application its clip came from or its pin, so these could "
                       "not be recovered: " +
                       recovered + " unpinned and without a source application.";
    // Here some clips, but not all, are undated, so the total is at least 2 and "of them" fits.
    // With 6 recovered and 2 undated, the general sentence covers all 6 and this one adds the
    // missing dates of the 2.
    if (undated > 0) {
        text += " " + std::to_string(undated) + " of them came from " +
                (undated == 1 ? "an older payload file, which doesn't" : "older payload files, which don't") +
                " hold when the clip was copied or last changed either: " +
                (undated == 1 ? "it is dated when its file was written." : "they are dated when their files were written.");
    }
    return text;
}

} // namespace

std::string HistoryStoreAttention::message() const {
    switch (kind) {
    case Kind::damagedFileSetAside: {
        // Left without a full stop, since each of the three endings below continues this sentence
        // in its own way.
        const std::string kept = "history.sqlite was damaged and could not be read. Velmora kept it as " +
                                 setAsideName + " in its data folder";
        const std::int64_t total = recoveredClips();
        // With nothing recovered there are no sources to name and no recovered clips to describe,
        // so notRecoveredFromPayloads() is not called here.
        if (total == 0) {
            return kept +
                   " and started a new history; no clip could be recovered from it or from the clips' payload "
                   "files." +
                   unrecovered(*this) + payloadsNotBroughtBack(*this) + " New copies are saved again.";
        }
        // A single source is woven into the sentence, as in "recovered 3 clips from it into a new
        // history". Several sources go on to the form below, which lists them with their counts
        // after a colon.
        if (const auto source = soleSource(*this)) {
            return kept + ", recovered " + clipCount(total) + " " + *source +
                   " into a new history, and saves new copies again." + unrecovered(*this) +
                   notRecoveredFromPayloads(*this) + payloadsNotBroughtBack(*this);
        }
        return kept + " and recovered " + clipCount(total) + " into a new history: " + recoverySources(*this, " and ") +
               "." + unrecovered(*this) + notRecoveredFromPayloads(*this) + payloadsNotBroughtBack(*this) +
               " New copies are saved again.";
    }
    case Kind::unavailable:
        return "history.sqlite can't be opened: the disk is full or failing. Your saved clips stay on disk but "
               "aren't shown, and new copies aren't saved. Free some disk space; Velmora opens the history again "
               "by itself.";
    case Kind::clipsDoNotOpen:
        return clipCount(unopenedClips) + " in history.sqlite can't be opened: " +
               (unopenedClips == 1 ? "it is" : "they are") +
               " sealed with a key this computer's keyring doesn't hold (the keyring was reset, or the data folder "
               "came from another computer), or damaged. Velmora leaves " +
               (unopenedClips == 1 ? "it" : "them") +
               " untouched in its data folder and doesn't show " + (unopenedClips == 1 ? "it" : "them") +
               "; new copies are saved as before.";
    // Uses the same count as clipsDoNotOpen, but with another meaning: here it is the clips whose
    // payload file is missing, whose rows stay in the list as unavailable.
    case Kind::clipsWithoutContent:
        return clipCount(unopenedClips) + " in history.sqlite lost " + (unopenedClips == 1 ? "its" : "their") +
               " content: " + (unopenedClips == 1 ? "its payload file is" : "their payload files are") +
               " missing from the data folder (removed by hand, by a cleaning tool, or lost with a disk). Velmora "
               "keeps " + (unopenedClips == 1 ? "its row" : "their rows") + " and shows " +
               (unopenedClips == 1 ? "it" : "them") + " as unavailable: " + (unopenedClips == 1 ? "it" : "they") +
               " can't be pasted or copied. New copies are saved as before.";
    case Kind::emptyStoreRebuilt: {
        // `storeLackedRows` decides more than the cause given here. When it is set, the endings
        // below speak of "the history" instead of a new one and don't say that new copies are
        // saved again.
        const std::string what =
            storeLackedRows ? "history.sqlite lacked the rows of clips whose payload files are stored, as an older "
                              "copy of the file put back, or rows taken out of it, leaves it."
                            : "history.sqlite was missing or empty, as a crash while the file was replaced or a "
                              "cleaning tool can leave it.";
        // This kind looks at the payload files alone as a source; the counts for the damaged file
        // and for memory play no part.
        if (fromPayloadFiles < 1) {
            return what + " Velmora could not recover a clip from the clips' payload files." +
                   payloadsNotBroughtBack(*this) + (storeLackedRows ? "" : " New copies are saved again.");
        }
        if (storeLackedRows) {
            return what + " Velmora recovered " + clipCount(fromPayloadFiles) +
                   " from the clips' payload files into the history." + notRecoveredFromPayloads(*this) +
                   payloadsNotBroughtBack(*this);
        }
        return what + " Velmora recovered " + clipCount(fromPayloadFiles) +
               " from the clips' payload files into a new history, and saves new copies again." +
               notRecoveredFromPayloads(*this) + payloadsNotBroughtBack(*this);
    }
    }
    // An unmatched kind gives an empty message, while title() and toolTip() fall back to the
    // application's name.
    return {};
}

namespace {

// ", 2 payload files not brought back", or nothing.
std::string notBroughtBackTip(const HistoryStoreAttention& attention) {
    // The tool tip merges the two reasons that message() explains separately: 1 file that can't be
    // opened and 2 left by date give ", 3 payload files not brought back".
    const std::int64_t left = attention.unopenedPayloads + attention.payloadsLeftByDate;
    return left < 1 ? std::string() : ", " + payloadFileCount(left) + " not brought back";
}

} // namespace

std::string HistoryStoreAttention::toolTip() const {
    switch (kind) {
    case Kind::damagedFileSetAside: {
        const std::int64_t total = recoveredClips();
        // Without this check, a recovery of nothing would show an empty pair of brackets.
        const std::string sources = total == 0 ? std::string() : " (" + recoverySources(*this, ", ") + ")";
        // A bare number is enough, as the clips are named just before it: "9 clips recovered (3
        // from the damaged file, 6 from the clips' payload files), 2 could not be recovered".
        const std::string lost =
            withoutPayload < 1 ? std::string() : ", " + std::to_string(withoutPayload) + " could not be recovered";
        return "Velmora — history.sqlite was damaged: " + clipCount(total) + " recovered" + sources + lost +
               notBroughtBackTip(*this) + ", the damaged file kept as " + setAsideName;
    }
    case Kind::unavailable: return "Velmora — the clipboard history can't be opened (disk full?); copies aren't saved";
    case Kind::clipsDoNotOpen:
        return "Velmora — " + clipCount(unopenedClips) + " of the history can't be opened; kept untouched";
    case Kind::clipsWithoutContent:
        return "Velmora — " + clipCount(unopenedClips) + " of the history lost " +
               (unopenedClips == 1 ? "its payload file" : "their payload files") + "; shown as unavailable";
    case Kind::emptyStoreRebuilt:
        // The first literal is made a std::string because the conditional after it yields a plain
        // character pointer, and two pointers can't be added. Zero recovered clips have no wording
        // of their own here, unlike in message().
        return std::string("Velmora — history.sqlite ") + (storeLackedRows ? "lacked rows" : "was missing or empty") +
               ": " + clipCount(fromPayloadFiles) + " recovered from the clips' payload files" +
               notBroughtBackTip(*this);
    }
    return "Velmora";
}

} // namespace velmora

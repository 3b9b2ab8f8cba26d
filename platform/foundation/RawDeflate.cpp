/*
 * Compresses and inflates whole buffers with zlib in a single call each. Compression sizes its
 * output up front; decompression grows it piece by piece up to the caller's limit, and returns it
 * only if the stream ended exactly where the input does.
 */
#include "platform/foundation/RawDeflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Raw streams: negative window bits leave out the zlib wrapper.
constexpr int rawWindowBits = -15;
constexpr std::size_t chunkSize = 256 * 1024;

} // namespace

std::optional<Bytes> RawDeflate::compress(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete; the
    // vector is cut to the real length afterwards.
    Bytes output(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return output;
}

std::optional<Bytes> RawDeflate::decompress(std::span<const std::uint8_t> bytes, std::uint64_t maxOutput) {
    // zlib counts input in a uInt, so a longer span would be truncated by the cast below.
    if (bytes.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    Bytes output;
    int status = Z_OK;
    bool overflow = false;
    while (status != Z_STREAM_END) {
        const std::size_t used = output.size();
        // Cannot wrap, because output never grows past maxOutput. With a limit of 300000 the
        // pieces are at most 262144 and then 37856 bytes, after which room is 0.
        const std::uint64_t room = maxOutput - used;
        if (room == 0) {
            // Full: the stream must end here without producing more.
            std::uint8_t probe = 0;
            stream.next_out = &probe;
            stream.avail_out = 1;
            status = inflate(&stream, Z_FINISH);
            // The probe byte was written, so the stream holds more than maxOutput allows. A stream
            // that exactly fills the limit leaves it untouched and can still end normally.
            if (stream.avail_out == 0) overflow = true;
            break;
        }
        output.resize(used + static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, room)));
        stream.next_out = output.data() + used;
        stream.avail_out = static_cast<uInt>(output.size() - used);
        status = inflate(&stream, Z_NO_FLUSH);
        // Drops the unwritten tail, so that output.size() is again the number of bytes produced
        // when the next round reads it.
        output.resize(output.size() - stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END) break;
        // Space left over with no input remaining means inflate has nothing more to give; a full
        // piece may still have output pending, so it goes round again.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break; // cut short
    }
    // Input left after the end marker counts as stray bytes and rejects the whole result.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0 && !overflow;
    inflateEnd(&stream);
    if (!complete) return std::nullopt;
    return output;
}

} // namespace velmora

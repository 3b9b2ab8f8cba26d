#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace velmora {
namespace {

constexpr std::size_t pageBytes = 65536;

std::string filled(const std::string& piece) {
    std::string page;
    while (page.size() + piece.size() <= pageBytes) page += piece;
    page.resize(pageBytes, ' ');
    return page;
}

// Hostile heads of exactly 64 KiB, none closed by "</head>".
std::string hostilePage(int kind) {
    switch (kind) {
    case 0: // meta tags full of attributes, entities and bidirectional controls
        return filled("<meta a=1 b='2' c=\"3\" d e=f name=description property=\"og:title\" content=\"A &amp; B "
                      "&#x263A; \xE2\x80\xAE rev &lt;i&gt; \t tab\" content=again>");
    case 1: // unterminated titles: each looks 4096 characters ahead for "</title"
        return filled("<title>x ");
    case 2: // "<" without ">": every tag search runs to the end of its window
        return filled("<a ");
    case 3: // comments and script openers that skip to a far closing marker
        return filled("<!--x--><script>var a='<meta>';</script><svg><title>t</title></svg>");
    default: // invalid UTF-8: the page is read as Latin 1
        return filled("<meta name=description content=\"caf\xE9 \xFF\xFE\">");
    }
}

void BM_ParseHostileHead(benchmark::State& state) {
    const std::string page = hostilePage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LinkHeadFields fields = LinkHeadMetadataParser::parse(std::string_view(page));
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ParseHostileHead)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The streaming check runs on every received block over everything so far.
void BM_ClosingHeadTagCheck(benchmark::State& state) {
    const std::string page = hostilePage(0);
    for (auto _ : state) benchmark::DoNotOptimize(LinkHeadMetadataParser::containsClosingHeadTag(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ClosingHeadTagCheck)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora

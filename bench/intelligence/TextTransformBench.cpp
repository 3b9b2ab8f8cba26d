/*
 * Times the clip text transforms on inputs of about a megabyte: HTML to Markdown, tables and XML
 * to JSON, and the check for which transforms apply to an item. Inputs come in two kinds,
 * realistic documents built by repeating a varied block, and degenerate markup that stresses tag
 * scanning or nesting depth. Each input is built once before its loop, so only the conversion or
 * check is timed.
 */
#include "app/intelligence/transforms/HTMLTokenizer.hpp"
#include "app/intelligence/transforms/TextTransformConverters.hpp"
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/model/VelmoraItem.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 1,048,576 bytes, used below as a minimum: the builders append whole blocks until they reach it
// and do not trim the excess.
constexpr std::size_t oneMegabyte = 1 << 20;

// A page as a browser copies it: head, navigation, articles with headings,
// paragraphs, links, emphasis, lists, a table, a code block and a quote.
std::string htmlDocument(std::size_t bytes) {
    std::string html = "<!DOCTYPE html><html><head><title>Release notes</title><meta charset=\"utf-8\">"
                       "<style>body { font: 14px sans-serif; } .note > p { margin: 0 }</style>"
                       "<script>window.analytics = function (a, b) { return a < b; };</script></head><body>"
                       "<nav><ul><li><a href=\"/\">Home</a></li><li><a href=\"/docs\">Docs</a></li></ul></nav>";
    const std::string article =
        "<article class=\"note\"><h2 id=\"s\">Section &ndash; what&rsquo;s new</h2>"
        "<p>The <strong>sync engine</strong> now retries with <em>exponential back-off</em>; see "
        "<a href=\"https://example.com/docs/sync?ref=notes&amp;v=2\" title=\"Sync &gt; details\">the guide</a> "
        "for details &hellip; and <code>retryLimit</code> for the knob.</p>"
        "<ul><li>Faster start-up</li><li>Fewer <del>crashes</del> hangs<ul><li>on resume</li></ul></li></ul>"
        "<ol start=\"3\"><li>Open settings</li><li>Choose <b>Sync</b></li></ol>"
        "<table><thead><tr><th>Setting</th><th>Default</th></tr></thead>"
        "<tbody><tr><td>Interval</td><td>30 s</td></tr><tr><td>Retries | max</td><td>5</td></tr></tbody></table>"
        "<pre><code class=\"language-swift\">let x = items.filter { $0.count &lt; 3 }\nprint(x)</code></pre>"
        "<blockquote><p>It just works.</p></blockquote>"
        "<!-- tracking pixel --><img src=\"/img/chart.png\" alt=\"Chart of start-up times\"><br>"
        "<div><span>Posted</span> &middot; <i>yesterday</i></div></article>\n";
    while (html.size() < bytes) html += article;
    // Body and page are closed once, after the last whole article, so the repeated part stays
    // balanced and the result runs slightly past the requested size.
    html += "</body></html>";
    return html;
}

std::string csvTable(std::size_t bytes) {
    std::string csv = "id,name,email,city,amount,note\n";
    for (int row = 0; csv.size() < bytes; ++row) {
        csv += std::to_string(row) + ",Customer " + std::to_string(row) + ",c" + std::to_string(row) +
               "@example.com,\"Springfield, IL\",  " + std::to_string(row * 7 % 1000) + ".50 ,\"said \"\"hi\"\"\"\n";
    }
    return csv;
}

std::string proseClip(std::size_t bytes) {
    const std::string paragraph =
        "Meeting notes: the draft is at https://example.com/docs/draft?rev=12 and the review is on "
        "2026-12-17. Call Ann at 555-123-4567 or write to ann@example.com.  Budget: 1,200 EUR; "
        "status \"open\".\n";
    std::string text;
    while (text.size() < bytes) text += paragraph;
    // Returned without a cut, so the text ends on a complete paragraph and exceeds the request by
    // less than one.
    return text;
}

void BM_HTMLToMarkdown1MB(benchmark::State& state) {
    const std::string html = htmlDocument(oneMegabyte);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformHTMLConverter::convert(html));
    // Throughput is based on the real length, not the nominal megabyte, because the document
    // overshoots it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_HTMLToMarkdown1MB)->Unit(benchmark::kMillisecond);

void BM_TableToJSON1MB(benchmark::State& state) {
    const std::string csv = csvTable(oneMegabyte);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformConverters::convertToJSON(csv));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_TableToJSON1MB)->Unit(benchmark::kMillisecond);

void BM_ApplicableTransforms1MB(benchmark::State& state) {
    // One item serves all iterations, so the cost of building and copying the text into it is not
    // measured.
    velmora::VelmoraItem item;
    item.id = "bench";
    item.content = proseClip(oneMegabyte);
    item.contentTypes = {velmora::ClipboardContentType::text};
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformService::applicableTransforms(item));
}
BENCHMARK(BM_ApplicableTransforms1MB)->Unit(benchmark::kMillisecond);

// Accents, Greek and an emoji: every character test walks grapheme clusters.
void BM_ApplicableTransforms1MBUnicode(benchmark::State& state) {
    const std::string paragraph =
        "Caf\u00E9 cr\u00E8me \u00E0 la fa\u00E7on de Z\u00FCrich \u2014 \u03A3\u03BF\u03C6\u03AF\u03B1 "
        "\u00E9crit \u00AB bient\u00F4t \u00BB \U0001F600, voir https://example.com/caf\u00E9 le 17/12/2026.\n";
    velmora::VelmoraItem item;
    // The size counts UTF-8 bytes, so this clip holds fewer characters than an ASCII one of the
    // same size. Appending whole paragraphs also avoids cutting a multi-byte sequence.
    item.id = "bench";
    while (item.content.size() < oneMegabyte) item.content += paragraph;
    item.contentTypes = {velmora::ClipboardContentType::text};
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformService::applicableTransforms(item));
}
BENCHMARK(BM_ApplicableTransforms1MBUnicode)->Unit(benchmark::kMillisecond);

void BM_ApplicableTransforms1MBTable(benchmark::State& state) {
    velmora::VelmoraItem item;
    item.id = "bench";
    // Same check as for prose, but on content that has the shape of a table, with a
    // comma-separated header and rows.
    item.content = csvTable(oneMegabyte);
    item.contentTypes = {velmora::ClipboardContentType::text};
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformService::applicableTransforms(item));
}
BENCHMARK(BM_ApplicableTransforms1MBTable)->Unit(benchmark::kMillisecond);

// Hostile markup: a megabyte of tags that never close, and one of nesting.
void BM_TokenizeUnclosedTags1MB(benchmark::State& state) {
    std::string html;
    while (html.size() < oneMegabyte) html += "<a ";
    // The only ">" in the input is its last character, behind an unmatched double and single
    // quote. Before it stand 349,526 tag openers of three bytes each, so a search for the end of a
    // tag that starts afresh at each opener would take quadratic time.
    html += "\"'>";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::HTMLTokenizer::tokenize(html));
}
BENCHMARK(BM_TokenizeUnclosedTags1MB)->Unit(benchmark::kMillisecond);

void BM_HTMLToMarkdownDeepNesting1MB(benchmark::State& state) {
    std::string html;
    while (html.size() < oneMegabyte) html += "<b>x<ul><li>";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformHTMLConverter::convert(html));
}
BENCHMARK(BM_HTMLToMarkdownDeepNesting1MB)->Unit(benchmark::kMillisecond);

void BM_XMLToJSONDeepNesting1MB(benchmark::State& state) {
    std::string xml;
    while (xml.size() < oneMegabyte / 2) xml += "<e>";
    // The 3 is the length of "<e>" and must change with it: 524,289 bytes give a depth of 174,763.
    // An equal number of closing tags makes the document well formed, a single chain of nested
    // elements.
    const std::size_t depth = xml.size() / 3;
    for (std::size_t i = 0; i < depth; ++i) xml += "</e>";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::TextTransformConverters::convertToJSON(xml));
}
BENCHMARK(BM_XMLToJSONDeepNesting1MB)->Unit(benchmark::kMillisecond);

} // namespace

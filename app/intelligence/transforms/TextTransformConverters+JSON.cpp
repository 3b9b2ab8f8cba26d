// Tables and XML documents as JSON.

#include "app/intelligence/transforms/TextTransformConverters.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Text.hpp"

#include <expat.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <vector>

namespace velmora::TextTransformConverters {

namespace table_conversion {
namespace {

using Table = std::vector<std::map<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// Counted in characters of the trimmed header; one longer header makes parseTable refuse the whole
// text.
constexpr std::size_t maxHeaderCharacters = 128;

// Reads delimited rows. A quoted field keeps exactly what it holds (doubled
// quotes read as one); an unquoted field is trimmed of spaces and tabs. A line
// break is LF, CR or CR LF.
class DelimitedRowParser {
public:
    DelimitedRowParser(std::string_view sourceText, char delimiter) : sourceText(sourceText), delimiter(delimiter) {}

    // Walks the text byte by byte through three states: inside quotes, after a closing quote, and
    // plain. Working on bytes is sound for UTF-8, since the delimiter, quote and line break bytes
    // never occur inside a multi-byte character. It moves its rows out at the end, so an instance
    // can parse once only.
    std::optional<Rows> parse() {
        const std::size_t n = sourceText.size();
        while (position < n) {
            const char c = sourceText[position];
            if (inQuotes) {
                if (c == '"') {
                    if (position + 1 < n && sourceText[position + 1] == '"') {
                        fieldText += '"';
                        ++position;
                    } else {
                        inQuotes = false;
                        afterClosingQuote = true;
                    }
                } else {
                    fieldText += c;
                }
            } else if (afterClosingQuote) {
                if (c == delimiter) {
                    commitField();
                    fieldQuoted = false;
                    afterClosingQuote = false;
                } else if (c == '\n' || c == '\r') {
                    commitRow(c);
                    afterClosingQuote = false;
                } else if (c != ' ' && c != '\t') {
                    // After a closing quote only blanks may come before the next delimiter or line
                    // break. Something like "a"b therefore refuses the whole text instead of
                    // guessing at the field.
                    return std::nullopt;
                }
            } else if (c == '"' && fieldIsBlank()) {
                // Drops the blanks read before the opening quote, so they do not become part of
                // the quoted value. A quote that comes after other text, as in 5" pipe, fails the
                // test above and is kept as an ordinary character.
                fieldText.clear();
                inQuotes = true;
                fieldQuoted = true;
            } else if (c == delimiter) {
                commitField();
            } else if (c == '\n' || c == '\r') {
                commitRow(c);
            } else {
                fieldText += c;
                if (c != ' ' && c != '\t' && static_cast<unsigned char>(c) < 0x80) fieldHasASCIIText = true;
            }
            ++position;
        }
        // A quote left open would have swallowed the remaining delimiters and line breaks, so no
        // row structure can be relied on.
        if (inQuotes) return std::nullopt;
        // The last field has no delimiter or line break to commit it. Text that ends in a line
        // break therefore yields one more row holding a single empty field, which parseTable
        // strips.
        commitField();
        finishedRows.push_back(std::move(rowFields));
        return std::move(finishedRows);
    }

private:
    // Whether the field read so far is only spaces and tabs. A field that holds
    // an ASCII character other than those is known not to be, without reading
    // it again: a field full of quotes must not be rescanned at every quote.
    bool fieldIsBlank() const {
        if (fieldHasASCIIText) return false;
        return Text::trimmingSpaces(fieldText).empty();
    }

    void commitField() {
        rowFields.push_back(fieldQuoted ? std::move(fieldText) : Text::trimmingSpaces(fieldText));
        fieldText.clear();
        fieldQuoted = false;
        fieldHasASCIIText = false;
    }

    void commitRow(char currentChar) {
        commitField();
        finishedRows.push_back(std::move(rowFields));
        rowFields.clear();
        // Steps onto the LF of a CR LF pair; the increment at the end of the parse loop then
        // passes it. Without this the pair would count as two breaks and leave an empty row
        // between the lines.
        if (currentChar == '\r' && position + 1 < sourceText.size() && sourceText[position + 1] == '\n') ++position;
    }

    // A view, not a copy: the source text must outlive the parser.
    std::string_view sourceText;
    char delimiter = ',';
    Rows finishedRows;
    std::vector<std::string> rowFields;
    std::string fieldText;
    bool inQuotes = false;
    bool fieldQuoted = false;
    // Not reset by commitField, so the branches that leave this state clear it themselves.
    bool afterClosingQuote = false;
    bool fieldHasASCIIText = false;
    std::size_t position = 0;
};

// Tells a sentence from a column title: it must end in a full stop, exclamation or question mark
// and have at least four words. "Is this a table?" counts as prose, while "Approx. qty." has two
// words and does not.
bool looksLikeProseSentence(std::string_view text) {
    if (!(text.ends_with('.') || text.ends_with('!') || text.ends_with('?'))) return false;
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool white = Text::isWhiteSpaceProperty(Text::nextCodePoint(text, i));
        if (!white && !inWord) ++words;
        inWord = !white;
    }
    return words > 3;
}

std::vector<std::string> uniqueHeaders(const std::vector<std::string>& headers) {
    std::map<std::string, int> counts;
    std::vector<std::string> result;
    result.reserve(headers.size());
    for (const auto& header : headers) {
        // Counting by the NFC form lets canonically equivalent spellings of a header share one
        // count. The first keeps its spelling, and the second gets a suffix: qty, qty becomes qty,
        // qty_2.
        const int count = ++counts[Text::normalizedNFC(header)];
        result.push_back(count == 1 ? header : header + "_" + std::to_string(count));
    }
    return result;
}

// Accepts only text that is plainly a table: a header row, at least one data row, two or more
// columns, and the same number of fields in each row. Rows at the end that hold one empty field
// are dropped first, so final line breaks do not spoil the column count.
std::optional<Table> parseTable(std::string_view text, char delimiter) {
    auto parsed = DelimitedRowParser(text, delimiter).parse();
    if (!parsed) return std::nullopt;
    Rows& rows = *parsed;
    while (!rows.empty() && rows.back().size() == 1 && rows.back().front().empty()) rows.pop_back();
    if (rows.size() < 2) return std::nullopt;
    const std::size_t columns = rows.front().size();
    if (columns < 2) return std::nullopt;
    for (const auto& row : rows) {
        if (row.size() != columns) return std::nullopt;
    }
    std::vector<std::string> headers;
    headers.reserve(columns);
    for (const auto& field : rows.front()) {
        std::string header = Text::trimmingSpaces(field);
        if (header.empty() || Text::characterCount(header) > maxHeaderCharacters) return std::nullopt;
        if (looksLikeProseSentence(header)) return std::nullopt;
        headers.push_back(std::move(header));
    }
    headers = uniqueHeaders(headers);
    Table table;
    table.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> object;
        // Moves the cells out of the parsed rows, which are not read again. The map orders each
        // object by header, so the column order of the source is not kept.
        for (std::size_t c = 0; c < columns; ++c) object.insert_or_assign(headers[c], std::move(rows[r][c]));
        table.push_back(std::move(object));
    }
    return table;
}

} // namespace
} // namespace table_conversion

namespace xml_conversion {
namespace {

// Deeper documents are refused: no real document nests this far, and the JSON
// writer refuses deeper values anyway.
constexpr std::size_t maxElementDepth = 256;

// An element owns its children. Its text joins the character data found directly inside it, so
// a<b/>c gives "ac" and the position of the child within the text is lost.
struct Node {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<Node>> children;
    std::string text;
};

// Receives expat's events and builds the element tree. Any DTD stops the parse:
// entity declarations could expand without bound or reach outside the document.
class XMLTreeBuilder {
public:
    // The parser is borrowed, not owned; it is needed only to stop the parse.
    explicit XMLTreeBuilder(XML_Parser parser) : parser_(parser) {}

    // The open elements, outermost first. The pointers do not own: the nodes belong to root or to
    // their parent's child list, and growth of such a list moves the owning pointers but not the
    // nodes themselves.
    std::vector<Node*> stack;
    std::unique_ptr<Node> root;
    bool refused = false;

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<XMLTreeBuilder*>(user);
        // The stack holds the open ancestors, so 256 nested levels are accepted and the element
        // that would be the 257th stops the parse. The same bound limits the recursion in
        // toJSONValue.
        if (self->stack.size() >= maxElementDepth) {
            self->refuse();
            return;
        }
        auto node = std::make_unique<Node>();
        node->name = name;
        // Expat passes names and values alternately in one array closed by a null pointer, hence
        // the step of two.
        for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
            node->attributes.insert_or_assign(attribute[0], attribute[1]);
        }
        Node* raw = node.get();
        if (!self->stack.empty()) {
            self->stack.back()->children.push_back(std::move(node));
        } else if (!self->root) {
            self->root = std::move(node);
        }
        self->stack.push_back(raw);
    }

    static void onEnd(void* user, const XML_Char*) {
        auto* self = static_cast<XMLTreeBuilder*>(user);
        if (!self->stack.empty()) self->stack.pop_back();
    }

    static void onCharacters(void* user, const XML_Char* text, int length) {
        auto* self = static_cast<XMLTreeBuilder*>(user);
        // Expat may deliver one run of text in several calls, and the pieces are not
        // null-terminated. Each is therefore appended by its given length.
        if (!self->stack.empty()) self->stack.back()->text.append(text, static_cast<std::size_t>(length));
    }

    static void onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<XMLTreeBuilder*>(user)->refuse();
    }

    static void onEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<XMLTreeBuilder*>(user)->refuse();
    }

private:
    void refuse() {
        // Set as well as stopping the parser, because expat can still make a few callbacks after a
        // stop, such as the end event of an empty element. The flag makes the outcome a refusal
        // regardless of what those callbacks do to the stack.
        refused = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
};

// An element without attributes or children becomes a plain string, so <a>5</a> gives "5", not a
// number, and <a/> gives an empty string. Otherwise it becomes an object. The @ and # prefixes
// keep attributes and text apart from child elements, as no XML name can begin with either.
nlohmann::json toJSONValue(const Node& node) {
    std::string text = Text::trimmingSpacesAndNewlines(node.text);
    if (node.children.empty() && node.attributes.empty()) return text;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : node.attributes) object["@" + name] = value;
    if (!text.empty()) object["#text"] = std::move(text);
    // Children grouped by name, each group in document order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Node*>> groups;
    for (const auto& child : node.children) {
        // The lookup creates a missing group, so an empty one means that this name is met for the
        // first time.
        auto& group = groups[child->name];
        if (group.empty()) order.push_back(child->name);
        group.push_back(child.get());
    }
    for (const auto& name : order) {
        const auto& group = groups[name];
        // A name that occurs once maps straight to its value, and a repeated one to an array:
        // <r><i>1</i><i>2</i></r> gives i as ["1", "2"], but with a single i it is just "1".
        if (group.size() == 1) {
            object[name] = toJSONValue(*group.front());
        } else {
            nlohmann::json list = nlohmann::json::array();
            for (const Node* child : group) list.push_back(toJSONValue(*child));
            object[name] = std::move(list);
        }
    }
    return object;
}

struct ParserCloser {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

std::optional<nlohmann::json> parseXMLToJSONObject(std::string_view text) {
    // Markup that looks like HTML is left alone, unless it opens with an XML declaration, which
    // settles the question without the probe.
    if (!Text::lowercased(Text::prefix(text, 5)).starts_with("<?xml") && looksLikeHTML(text)) return std::nullopt;
    // XML_Parse takes the length as an int, so the cast below must not overflow.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    // Naming the encoding here overrides the one in the document's own declaration, which may no
    // longer match text already held as UTF-8.
    std::unique_ptr<XML_ParserStruct, ParserCloser> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return std::nullopt;
    XMLTreeBuilder builder(parser.get());
    // Expat keeps this pointer and hands it to each handler, so the builder must stay in place
    // until XML_Parse returns.
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &XMLTreeBuilder::onStart, &XMLTreeBuilder::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &XMLTreeBuilder::onCharacters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &XMLTreeBuilder::onDoctype);
    XML_SetEntityDeclHandler(parser.get(), &XMLTreeBuilder::onEntityDeclaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole text goes in as the final piece, so an element still open at its end is an error
    // rather than a wait for more input.
    const auto status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status != XML_STATUS_OK || builder.refused || !builder.root) return std::nullopt;
    nlohmann::json result = nlohmann::json::object();
    result[builder.root->name] = toJSONValue(*builder.root);
    return result;
}

} // namespace
} // namespace xml_conversion

namespace json_output {
namespace {

// Tries tabs before commas, and falls back to commas when the tab reading is no table. In a comma
// table with a stray tab in one cell, the tab reading fails on its single-column header row. The
// result is an array with one object of strings per data row.
std::optional<nlohmann::json> parseDelimitedToJSONObject(std::string_view text) {
    std::optional<table_conversion::Table> table;
    if (text.find('\t') != std::string_view::npos) table = table_conversion::parseTable(text, '\t');
    if (!table && text.find(',') != std::string_view::npos) table = table_conversion::parseTable(text, ',');
    if (!table) return std::nullopt;
    nlohmann::json array = nlohmann::json::array();
    for (auto& row : *table) array.push_back(std::move(row));
    return array;
}

bool isLineBreakScalar(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The text before its last line break: a cut text keeps its whole lines only.
std::string_view beforeLastLineBreak(std::string_view text) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // The call moves i past the code point, so its start has to be saved beforehand.
        if (isLineBreakScalar(Text::nextCodePoint(text, i))) last = at;
    }
    if (!last) return text;
    std::size_t cut = *last;
    // CR LF is one character, which begins at the CR.
    if (text[cut] == '\n' && cut > 0 && text[cut - 1] == '\r') --cut;
    return text.substr(0, cut);
}

} // namespace
} // namespace json_output

// Picks the reader by the outer characters: text from < to > is read as XML, the rest as a
// delimited table. Nothing is returned when the text is empty, is already JSON, fits neither
// reader or cannot be written.
std::optional<std::string> convertToJSON(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    const bool bracketed =
        (trimmed.front() == '{' && trimmed.back() == '}') || (trimmed.front() == '[' && trimmed.back() == ']');
    // Valid JSON needs no conversion. Bracketed text that does not parse goes on, as it may still
    // be a table.
    if (bracketed && nlohmann::json::accept(trimmed)) return std::nullopt;
    std::optional<nlohmann::json> value;
    if (trimmed.front() == '<' && trimmed.back() == '>') {
        value = xml_conversion::parseXMLToJSONObject(trimmed);
    } else {
        value = json_output::parseDelimitedToJSONObject(trimmed);
    }
    if (!value) return std::nullopt;
    try {
        FoundationJSONWriter writer({.sortedKeys = true, .prettyPrinted = true, .withoutEscapingSlashes = true});
        std::string output = writer.write(*value);
        if (output.empty() || !Text::isValidUtf8(output)) return std::nullopt;
        return output;
    } catch (const FoundationJSONWriter::EncodingError&) {
        return std::nullopt;
    }
}

// Whole text gets the real conversion as its test. A truncated one can only be judged by its
// beginning, so a true result there does not promise that the full text converts.
bool looksLikeTableOrXMLPrefix(std::string_view text, bool isTruncated) {
    if (!isTruncated) return convertToJSON(text).has_value();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!Text::isWhiteSpaceProperty(Text::nextCodePoint(text, next))) break;
        start = next;
    }
    const std::string_view rest = text.substr(start);
    if (rest.empty()) return false;
    if (rest.front() == '{' || rest.front() == '[') return false;
    if (rest.front() == '<') {
        // A cut document cannot be well-formed, so the declaration alone is accepted without
        // parsing.
        if (Text::lowercased(Text::prefix(rest, 5)).starts_with("<?xml")) return true;
        if (looksLikeHTML(rest)) return false;
        return rest.find('>') != std::string_view::npos;
    }
    // The cut may fall inside a row, which would then have too few fields and refuse the table.
    // For "a,b", "1,2", "3" on three lines, dropping the last leaves a valid table of one data
    // row.
    return json_output::parseDelimitedToJSONObject(json_output::beforeLastLineBreak(text)).has_value();
}

} // namespace velmora::TextTransformConverters

#include "mime/resource_scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "mime/base64.h"
#include "mime/file_streams.h"
#include "mime/html_entities.h"
#include "mime/message_writer.h"
#include "mime/utf8.h"
#include "platform/path.h"
#include "platform/text.h"

namespace quillpost {

namespace {

// The Part-era scanner skipped these four around "=" and in charset values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What HTML takes for white space between attributes and around values.
bool IsHtmlBlank(char c) { return IsBlank(c) || c == '\f'; }

constexpr std::string_view kStyleBlock = "<style> block";

// Returns end when only blanks are left, so callers compare the result with end before reading a
// character there.
std::size_t SkipBlanks(std::string_view text, std::size_t i, std::size_t end) {
    while (i < end && IsHtmlBlank(text[i])) ++i;
    return i;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    ToLowerAscii(lowered);
    return lowered;
}

// Whether the text may hold the lower-case name (letters, digits, ':' or '-')
// in any case: never false where it does, seldom true where it does not.
bool MayHoldName(std::string_view text, std::string_view name) {
    const auto folded = [](char c) { return static_cast<char>(c | 0x20); };
    const char first = name.front();
    if (text.size() < name.size()) return false;
    for (std::size_t i = 0, last = text.size() - name.size(); i <= last; ++i) {
        if (folded(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < name.size() && folded(text[i + k]) == name[k]) ++k;
        if (k == name.size()) return true;
    }
    return false;
}

// The next place of a lower-case needle in the text, letters matched in any case.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    // The needle must not be empty, and must be in lower case, since just the text's letters are
    // lowered for the comparison.
    const char first = needle.front();
    const bool letter = first >= 'a' && first <= 'z';
    // The first test keeps the subtraction from wrapping below zero; the second stops once the
    // rest of the text is shorter than the needle.
    for (std::size_t i = from; i < text.size() && text.size() - i >= needle.size(); ++i) {
        // A needle such as "<img" starts with a character that has no case, so find can jump from
        // one "<" to the next. A needle starting with a letter has to be tried character by
        // character.
        if (!letter) {
            i = text.find(first, i);
            if (i == std::string_view::npos || text.size() - i < needle.size()) return std::string_view::npos;
        } else if (LowerAscii(text[i]) != first) {
            continue;
        }
        if (StartsWithIgnoringCase(text.substr(i + 1), needle.substr(1))) return i;
    }
    return std::string_view::npos;
}

bool IsRemote(std::string_view loweredValue) {
    return loweredValue.starts_with("http://") || loweredValue.starts_with("https://") ||
           loweredValue.starts_with("ftp://");
}

// A URL scheme of two letters or more ("data:", "cid:", "mailto:"), as a
// browser reads one; a single letter is left to be a drive letter.
bool HasScheme(std::string_view value) {
    // "mailto:" stops at i = 6 on the colon and is a scheme; "c:/a.gif" stops at i = 1 and is not;
    // "img/a:b" stops at the slash; "a.gif" runs to its end without a colon.
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = LowerAscii(value[i]);
        const bool letter = c >= 'a' && c <= 'z';
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) break;
        ++i;
    }
    return i >= 2 && i < value.size() && value[i] == ':';
}

// The charset goes into a quoted header parameter, so nothing may break out of it.
bool IsHeaderSafeName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        // As a signed char a byte above 0x7F would be negative and count as a control character;
        // as unsigned it passes.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '"' || c == '\\';
    });
}

std::optional<std::string> CharsetName(std::string_view name) {
    // An unusable name gives nothing, not an error, so DetectCharset goes on to the next meta tag.
    if (name.empty() || name.size() > kMaxCharsetLength || !IsHeaderSafeName(name)) return std::nullopt;
    return Lowered(name);
}

// One attribute of a tag: offsets within the tag's text.
struct Attribute {
    std::string_view name;
    std::size_t nameStart = 0;
    std::size_t end = 0;  // after the value and its closing quote, or after the name
    std::size_t valueStart = 0;
    std::size_t valueLength = 0;
    // Tells alt="" (a value of length 0) from a bare attribute such as "checked".
    bool hasValue = false;
};

// Reads the attributes of a tag's text (after the tag name's first letters,
// before its ">") as HTML does: names end at a blank, "/" or "="; an unquoted
// value ends at a blank. A quoted value without its end quote ends the reading.
template <typename Visit>
void ForEachAttribute(std::string_view inside, Visit visit) {
    const std::size_t end = inside.size();
    std::size_t i = 0;
    while (true) {
        while (i < end && (IsHtmlBlank(inside[i]) || inside[i] == '/')) ++i;
        if (i >= end) return;
        const std::size_t nameStart = i++;
        while (i < end && !IsHtmlBlank(inside[i]) && inside[i] != '/' && inside[i] != '=') ++i;
        Attribute attribute;
        attribute.name = inside.substr(nameStart, i - nameStart);
        attribute.nameStart = nameStart;
        std::size_t j = SkipBlanks(inside, i, end);
        if (j < end && inside[j] == '=') {
            j = SkipBlanks(inside, j + 1, end);
            if (j >= end) return;
            attribute.hasValue = true;
            if (inside[j] == '"' || inside[j] == '\'') {
                const std::size_t close = inside.find(inside[j], j + 1);
                if (close == std::string_view::npos) return;
                attribute.valueStart = j + 1;
                attribute.valueLength = close - j - 1;
                i = close + 1;
            } else {
                std::size_t valueEnd = j;
                while (valueEnd < end && !IsHtmlBlank(inside[valueEnd])) ++valueEnd;
                attribute.valueStart = j;
                attribute.valueLength = valueEnd - j;
                i = valueEnd;
            }
        }
        attribute.end = i;
        visit(attribute);
    }
}

// The value of the first attribute of that (lower-case) name.
std::optional<std::string_view> AttributeValue(std::string_view inside, std::string_view name) {
    // The first attribute with a value wins and later ones of the same name are ignored. The view
    // points into the tag's text and is valid as long as that text is.
    std::optional<std::string_view> value;
    ForEachAttribute(inside, [&](const Attribute& attribute) {
        if (!value && attribute.hasValue && EqualsIgnoringCase(attribute.name, name))
            value = inside.substr(attribute.valueStart, attribute.valueLength);
    });
    return value;
}

bool HasToken(std::string_view list, std::string_view token) {
    std::size_t i = 0;
    while (i < list.size()) {
        i = SkipBlanks(list, i, list.size());
        std::size_t end = i;
        while (end < list.size() && !IsHtmlBlank(list[end])) ++end;
        // Whole words are compared: "alternate stylesheet" holds "stylesheet", "stylesheets" does
        // not. An empty word, found when the list ends in blanks, never matches.
        if (end > i && EqualsIgnoringCase(list.substr(i, end - i), token)) return true;
        i = end;
    }
    return false;
}

// The charset parameter of a Content-Type value such as "text/html; charset=utf-8".
std::optional<std::string> CharsetParameter(std::string_view content) {
    constexpr std::string_view kCharset = "charset";
    std::size_t at = 0;
    while ((at = FindIgnoringCase(content, kCharset, at)) != std::string_view::npos) {
        std::size_t i = SkipBlanks(content, at + kCharset.size(), content.size());
        if (i == content.size() || content[i] != '=') {
            // The word without "=" is no parameter, so the search goes on behind it. i lies at
            // least seven characters past at, so the loop cannot stand still.
            at = i;
            continue;
        }
        i = SkipBlanks(content, i + 1, content.size());
        if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
            const std::size_t close = content.find(content[i], i + 1);
            // An opening quote without its partner gives no charset; nothing later in the value is
            // tried.
            if (close == std::string_view::npos) return std::nullopt;
            return CharsetName(content.substr(i + 1, close - i - 1));
        }
        // In "charset=utf-8; x=1" the value ends at the semicolon.
        std::size_t end = i;
        while (end < content.size() && !IsHtmlBlank(content[end]) && content[end] != ';') ++end;
        return CharsetName(content.substr(i, end - i));
    }
    return std::nullopt;
}

bool IsCssBlank(char c) { return IsHtmlBlank(c); }

// Used to look at the character before "url(": in "myurl(" the letters belong to a longer name.
// Bytes above 127 count as part of a name, as CSS allows non-ASCII letters there.
bool IsIdentifierChar(char c) {
    c = LowerAscii(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) > 127;
}

// The value of url( at text[at], quoted or not, inside [at, end); next is where reading goes on.
struct CssUrl {
    // Both offsets count from the start of the whole text, not from at, and the range leaves out
    // the quotes, so it can go straight to Record.
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t next = 0;
};

std::optional<CssUrl> ParseCssUrl(std::string_view text, std::size_t at, std::size_t end) {
    // The caller has checked that "url(" stands at this place. For url( "a.png" ) at offset 0, the
    // quote is at 5, start is 6, length 5, and next is 14, just past the bracket.
    std::size_t i = at + 4;  // after "url("
    while (i < end && IsCssBlank(text[i])) ++i;
    CssUrl url;
    if (i < end && (text[i] == '"' || text[i] == '\'')) {
        const std::size_t close = text.find(text[i], i + 1);
        // The quote is searched in the whole text, so one found at or past end belongs to
        // something else and counts as absent. CollectCss stops reading the range then.
        if (close == std::string_view::npos || close >= end) return std::nullopt;
        url.start = i + 1;
        url.length = close - i - 1;
        i = close + 1;
    } else {
        std::size_t valueEnd = i;
        while (valueEnd < end && text[valueEnd] != ')' && !IsCssBlank(text[valueEnd]) && text[valueEnd] != '"' &&
               text[valueEnd] != '\'' && text[valueEnd] != '(')
            ++valueEnd;
        url.start = i;
        url.length = valueEnd - i;
        i = valueEnd;
    }
    while (i < end && IsCssBlank(text[i])) ++i;
    // The closing bracket is optional: without it the value is still returned and reading goes on
    // at the character that ended it.
    if (i < end && text[i] == ')') ++i;
    url.next = i;
    return url;
}

using InlinedPictures = std::unordered_map<std::string, std::string>;

// What replaces one recorded range.
template <typename Sink>
void WriteReplacement(const std::string& contentId, bool literal, const InlinedPictures& inlined, Sink&& sink) {
    if (literal) {
        sink(contentId);
    } else if (auto found = inlined.find(contentId); found != inlined.end()) {
        sink(found->second);
    } else {
        sink("cid:");
        sink(contentId);
    }
}

void WriteRewritten(std::string_view text, const RewriteList& rewrites, const InlinedPictures& inlined,
                    const ResourceScanner::PieceSink& sink) {
    std::size_t copied = 0;
    rewrites.ForEach([&](std::size_t position, std::size_t length, const std::string& contentId, bool literal) {
        if (position > copied) sink(text.substr(copied, position - copied));
        WriteReplacement(contentId, literal, inlined, sink);
        copied = position + length;
    });
    if (copied < text.size()) sink(text.substr(copied));
}

std::string Rewritten(std::string_view text, const RewriteList& rewrites, const InlinedPictures& inlined) {
    std::size_t size = text.size();
    rewrites.ForEach([&](std::size_t, std::size_t, const std::string& contentId, bool literal) {
        WriteReplacement(contentId, literal, inlined, [&](std::string_view piece) { size += piece.size(); });
    });
    std::string rewritten;
    rewritten.reserve(size);
    WriteRewritten(text, rewrites, inlined, [&](std::string_view piece) { rewritten += piece; });
    return rewritten;
}

// A picture that only styles name goes into them as a data: URI up to this
// size, and while all such pictures stay below the total: Gmail cuts HTML
// past about 100 kB.
constexpr std::uint64_t kMaxInlinedPicture = 24 * 1024;
constexpr std::uint64_t kMaxInlinedTotal = 48 * 1024;

}  // namespace

const ResourceEntry* ResourceList::Find(const std::string& path) const {
    auto found = byPath_.find(PathKey(path));
    // The map holds indexes, not pointers, so it stays right while entries_ grows.
    return found == byPath_.end() ? nullptr : &entries_[found->second];
}

ResourceEntry* ResourceList::Find(const std::string& path) {
    auto found = byPath_.find(PathKey(path));
    return found == byPath_.end() ? nullptr : &entries_[found->second];
}

const ResourceEntry& ResourceList::Append(ResourceEntry entry) {
    // The key is taken before the entry is moved, and the size before the push is the new entry's
    // index. emplace keeps an existing key, so callers look a path up first, as Record does.
    byPath_.emplace(PathKey(entry.path), entries_.size());
    entries_.push_back(std::move(entry));
    return entries_.back();
}

void ResourceList::Clear() {
    entries_.clear();
    byPath_.clear();
}

bool RewriteList::Fits(const std::vector<Place>& places, std::size_t position, std::size_t length) {
    // A pass meets its places in ascending order: most come after every place recorded.
    if (places.empty()) return true;
    if (places.back().position < position) return places.back().position + places.back().length <= position;
    auto next = std::lower_bound(places.begin(), places.end(), position,
                                 [](const Place& place, std::size_t at) { return place.position < at; });
    if (next != places.end() && (next->position == position || next->position < position + length)) return false;
    if (next != places.begin()) {
        const Place& previous = *std::prev(next);
        if (previous.position + previous.length > position) return false;
    }
    return true;
}

bool RewriteList::CanInsert(std::size_t position, std::size_t length) const {
    // Places still waiting in pending_ are not in sorted_ yet, so both lists are asked.
    return Fits(sorted_, position, length) && Fits(pending_, position, length);
}

bool RewriteList::Insert(RewriteEntry entry) {
    return Insert(entry.contentId, entry.position, entry.length, entry.literal);
}

bool RewriteList::Insert(std::string_view contentId, std::size_t position, std::size_t length, bool literal) {
    if (!CanInsert(position, length) || length > UINT32_MAX) return false;
    auto known = contentIdIndex_.find(contentId);
    if (known == contentIdIndex_.end()) {
        known = contentIdIndex_.emplace(std::string(contentId), static_cast<std::uint32_t>(contentIds_.size())).first;
        contentIds_.emplace_back(contentId);
    }
    const Place place{position, static_cast<std::uint32_t>(length), known->second | (literal ? kLiteralBit : 0u)};
    if (pending_.empty() || position > pending_.back().position) {
        pending_.push_back(place);
        return true;
    }
    Merge();
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), position,
                               [](const Place& other, std::size_t where) { return other.position < where; });
    sorted_.insert(at, place);
    return true;
}

void RewriteList::Merge() const {
    if (pending_.empty()) return;
    if (sorted_.empty()) {
        sorted_.swap(pending_);
        return;
    }
    // In place from the back, without a third list beside the two.
    std::size_t from = sorted_.size();
    std::size_t next = pending_.size();
    sorted_.reserve(from + next);
    sorted_.resize(from + next);
    for (std::size_t to = sorted_.size(); next > 0;) {
        if (from > 0 && sorted_[from - 1].position > pending_[next - 1].position) {
            sorted_[--to] = sorted_[--from];
        } else {
            sorted_[--to] = pending_[--next];
        }
    }
    std::vector<Place>().swap(pending_);
}

void RewriteList::Clear() {
    // All four go together: places refer to content ids by index, so neither side may outlive the
    // other.
    sorted_.clear();
    pending_.clear();
    contentIds_.clear();
    contentIdIndex_.clear();
}

std::vector<RewriteEntry> RewriteList::Entries() const {
    std::vector<RewriteEntry> entries;
    entries.reserve(Size());
    ForEach([&](std::size_t position, std::size_t length, const std::string& contentId, bool literal) {
        entries.push_back({contentId, position, length, literal});
    });
    return entries;
}

ResourceScanner::ResourceScanner(std::string hostName, RandomSource random)
    : hostName_(std::move(hostName)), random_(std::move(random)) {}

void ResourceScanner::SetPage(std::string_view bytes) { SetNormalizedPage(NormalizeLineEnds(bytes)); }

void ResourceScanner::ClearLists() {
    resources_.Clear();
    rewrites_.Clear();
    issuedContentIds_.clear();
    onDisk_.clear();
    locations_.clear();
    inlined_.clear();
    findings_.clear();
    missing_.clear();
    for (auto& known : pageResolutions_) known.clear();
}

void ResourceScanner::AscendingPositions::Append(std::size_t position) {
    std::size_t distance = position - last_;
    last_ = position;
    while (distance >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>(distance | 0x80));
        distance >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(distance));
}

template <typename Visit>
void ResourceScanner::AscendingPositions::ForEach(Visit visit) const {
    std::size_t position = 0;
    for (std::size_t at = 0; at < bytes_.size();) {
        std::size_t distance = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = bytes_[at++];
            distance |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80) break;
        }
        position += distance;
        visit(position);
    }
}

void ResourceScanner::CollectAllReferences() {
    ClearLists();
    // The tags are found in one reading of the page, then taken pass after
    // pass as each pass's own search would: parts and content ids keep their order.
    const PageTags tags = FindPageTags();
    for (std::size_t index = 0; index < std::size(kReferencePasses); ++index) {
        const ReferencePass& pass = kReferencePasses[index];
        if (SearchedAlone(pass)) {
            CollectReferences(pass.tag, pass.attribute, pass.kind, pass.wholeName);
            continue;
        }
        tags.passes[index].ForEach([&](std::size_t found) {
            const std::size_t tagStart = found + pass.tag.size();
            CollectTag(pass, found, tagStart, page_.find('>', tagStart));
        });
    }
    const Source source{page_, "", &rewrites_, ""};
    for (const auto& [begin, end] : tags.styleBlocks) CollectCss(source, begin, end, kStyleBlock);
    std::vector<SheetText> sheets = ReadStyleSheets();
    InlineStylePictures();
    for (SheetText& sheet : sheets) {
        if (sheet.rewrites.Empty()) continue;
        if (ResourceEntry* entry = resources_.Find(sheet.path))
            entry->rewrittenText = Rewritten(sheet.text, sheet.rewrites, inlined_);
    }
}

void ResourceScanner::InlineStylePictures() {
    std::uint64_t total = 0;
    std::vector<ResourceEntry> kept;
    for (const ResourceEntry& entry : resources_.Entries()) {
        std::optional<std::string> bytes;
        if (!entry.attributeReference && !entry.styleSheet && !IsDirectory(entry.path)) {
            if (std::optional<InputFile> file = InputFile::Open(entry.path);
                file && file->Size() <= kMaxInlinedPicture && total + file->Size() <= kMaxInlinedTotal)
                bytes = file->ReadWhole();
        }
        if (!bytes) {
            kept.push_back(entry);
            continue;
        }
        total += bytes->size();
        const std::string type = contentTypeOf_ ? contentTypeOf_(entry.path) : "application/octet-stream";
        inlined_.emplace(entry.contentId, "data:" + type + ";base64," + Base64Encode(*bytes));
    }
    if (inlined_.empty()) return;
    resources_.Clear();
    for (ResourceEntry& entry : kept) resources_.Append(std::move(entry));
    for (FoundReference& found : findings_) found.inlineData = inlined_.count(found.contentId) != 0;
}

void ResourceScanner::CollectReferences(std::string_view tag, std::string_view attribute, ValueKind kind,
                                        bool wholeName) {
    const std::string_view page = page_;
    const ReferencePass pass{tag, attribute, kind, wholeName};
    std::size_t cursor = 0;
    while (true) {
        const std::size_t found = FindIgnoringCase(page, tag, cursor);
        if (found == std::string_view::npos) return;
        const std::size_t tagStart = found + tag.size();
        if (wholeName && !EndsTagName(page, tagStart)) {
            cursor = found + 1;
            continue;
        }
        const std::size_t tagEnd = page.find('>', tagStart);
        if (tagEnd == std::string_view::npos) return;
        cursor = CollectTag(pass, found, tagStart, tagEnd);
    }
}

ResourceScanner::PageTags ResourceScanner::FindPageTags() const {
    const std::string_view page = page_;
    constexpr std::size_t kPasses = std::size(kReferencePasses);
    constexpr std::string_view kStyleTag = "<style";
    PageTags tags;
    tags.passes.resize(kPasses);
    // Where each pass's search goes on; npos once it has ended (a tag without its ">").
    std::array<std::size_t, kPasses> cursor{};
    for (std::size_t index = 0; index < kPasses; ++index)
        if (SearchedAlone(kReferencePasses[index])) cursor[index] = std::string_view::npos;
    std::size_t styleCursor = 0;
    // The first ">" after the current "<": the same for every pass that matches there.
    std::size_t close = 0;
    bool closeKnown = false;
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (!closeKnown || (close != std::string_view::npos && close < at)) {
            close = page.find('>', at);
            closeKnown = true;
        }
        const std::string_view rest = page.substr(at);
        const char second = rest.size() > 1 ? LowerAscii(rest[1]) : '\0';
        for (std::size_t index = 0; index < kPasses; ++index) {
            const ReferencePass& pass = kReferencePasses[index];
            if (cursor[index] > at) continue;
            if (pass.tag.size() > 1 && (pass.tag[1] != second || !StartsWithIgnoringCase(rest, pass.tag))) continue;
            const std::size_t tagStart = at + pass.tag.size();
            if (pass.wholeName && !EndsTagName(page, tagStart)) continue;
            if (close == std::string_view::npos) {
                cursor[index] = std::string_view::npos;
                continue;
            }
            cursor[index] = close + 1;
            if (MayHoldName(page.substr(tagStart, close - tagStart), pass.attribute)) tags.passes[index].Append(at);
        }
        if (styleCursor <= at && second == 's' && StartsWithIgnoringCase(rest, kStyleTag)) {
            if (close == std::string_view::npos) {
                styleCursor = std::string_view::npos;
                continue;
            }
            styleCursor = close + 1;
            const std::size_t end = StyleBlockEnd(page, at, close);
            if (end == std::string_view::npos) continue;
            tags.styleBlocks.emplace_back(close + 1, end);
            styleCursor = end;
        }
    }
    return tags;
}

std::size_t ResourceScanner::StyleBlockEnd(std::string_view page, std::size_t found, std::size_t tagEnd) {
    const char next = page[found + 6];
    if (!IsHtmlBlank(next) && next != '>' && next != '/') return std::string_view::npos;  // <styles>, <style-box>
    const std::size_t close = FindIgnoringCase(page, "</style", tagEnd + 1);
    return close == std::string_view::npos ? page.size() : close;
}

bool ResourceScanner::EndsTagName(std::string_view page, std::size_t at) {
    return at >= page.size() || IsHtmlBlank(page[at]) || page[at] == '/' || page[at] == '>';
}

std::size_t ResourceScanner::CollectTag(const ReferencePass& pass, std::size_t found, std::size_t tagStart,
                                        std::size_t tagEnd) {
    const std::string_view page = page_;
    const Source source{page, "", &rewrites_, ""};
    const std::string_view tag = pass.tag;
    std::string where = tag.size() > 1 ? std::string(tag.substr(1)) + " " : std::string();
    where += pass.attribute;
    const std::size_t after = tagEnd + 1;
    const std::string_view inside = page.substr(tagStart, tagEnd - tagStart);
    if (pass.kind == ValueKind::Srcset && (tag == "<img" || tag == "<source")) {
        CollectSrcsetPicture(source, tagStart, inside, where, tag == "<img");
        return after;
    }
    if (tag == "<script" && leaveOutScripts_) {
        const std::size_t next = LeaveOutScript(source, found, tagStart, inside, after);
        if (next != std::string_view::npos) return next;
    }
    bool styleSheet = false;
    if (tag == "<link") {
        const std::optional<std::string_view> rel = AttributeValue(inside, "rel");
        styleSheet = rel && HasToken(*rel, "stylesheet");
    }
    ForEachAttribute(inside, [&](const Attribute& attribute) {
        if (!attribute.hasValue || !EqualsIgnoringCase(attribute.name, pass.attribute)) return;
        const std::size_t begin = tagStart + attribute.valueStart;
        const std::size_t end = begin + attribute.valueLength;
        switch (pass.kind) {
            case ValueKind::Url:
            case ValueKind::Element:
                Record(source, begin, attribute.valueLength, where, styleSheet, pass.kind == ValueKind::Element);
                break;
            case ValueKind::Srcset: CollectSrcset(source, begin, end, where); break;
            case ValueKind::Css: CollectCss(source, begin, end, "style attribute"); break;
        }
    });
    return after;
}

namespace {

// One image candidate of a srcset: the URL's place and what its descriptor says.
struct SrcsetCandidate {
    std::size_t urlStart = 0;
    std::size_t urlLength = 0;
    char unit = 'x';  // 'x' density or 'w' width
    double amount = 1;
};

// The candidates of text[begin, end), as the HTML standard splits them.
std::vector<SrcsetCandidate> ParseSrcset(std::string_view text, std::size_t begin, std::size_t end) {
    std::vector<SrcsetCandidate> candidates;
    std::size_t i = begin;
    while (true) {
        while (i < end && (IsHtmlBlank(text[i]) || text[i] == ',')) ++i;
        if (i >= end) return candidates;
        const std::size_t urlStart = i;
        while (i < end && !IsHtmlBlank(text[i])) ++i;
        std::size_t urlEnd = i;
        std::string descriptor;
        if (text[urlEnd - 1] == ',') {
            while (urlEnd > urlStart && text[urlEnd - 1] == ',') --urlEnd;
        } else {
            // Descriptors run to the next comma outside parentheses.
            int depth = 0;
            while (i < end) {
                const char c = text[i++];
                if (c == '(') ++depth;
                else if (c == ')' && depth > 0) --depth;
                else if (c == ',' && depth == 0) break;
                descriptor += c;
            }
        }
        if (urlEnd == urlStart) continue;
        SrcsetCandidate candidate{urlStart, urlEnd - urlStart};
        std::size_t at = 0;
        while (at < descriptor.size()) {
            at = SkipBlanks(descriptor, at, descriptor.size());
            std::size_t stop = at;
            while (stop < descriptor.size() && !IsHtmlBlank(descriptor[stop])) ++stop;
            const std::string word = Lowered(std::string_view(descriptor).substr(at, stop - at));
            if (word.size() > 1 && (word.back() == 'x' || word.back() == 'w')) {
                double amount = 0;
                const char* last = word.data() + word.size() - 1;
                const auto [parsedEnd, error] = std::from_chars(word.data(), last, amount);
                if (error == std::errc() && parsedEnd == last && amount > 0) {
                    candidate.unit = word.back();
                    candidate.amount = amount;
                }
            }
            at = stop;
        }
        candidates.push_back(candidate);
    }
}

// The candidate that looks as the page meant on a plain screen: the 1x one,
// else the least density above 1x (the highest below when there is none);
// with widths, the widest, since the element's width then comes from its style.
std::size_t BestCandidate(const std::vector<SrcsetCandidate>& candidates, const std::vector<std::size_t>& usable) {
    std::size_t best = usable.front();
    const auto better = [](const SrcsetCandidate& a, const SrcsetCandidate& b) {
        if (a.unit != b.unit) return a.unit == 'x';  // a density is a sure size
        if (a.unit == 'w') return a.amount > b.amount;
        const bool aAbove = a.amount >= 1, bAbove = b.amount >= 1;
        if (aAbove != bAbove) return aAbove;
        return aAbove ? a.amount < b.amount : a.amount > b.amount;
    };
    for (const std::size_t index : usable)
        if (better(candidates[index], candidates[best])) best = index;
    return best;
}

}  // namespace

void ResourceScanner::CollectSrcsetPicture(const Source& source, std::size_t tagStart, std::string_view inside,
                                           std::string_view where, bool image) {
    std::optional<Attribute> srcset, sizes, src;
    ForEachAttribute(inside, [&](const Attribute& found) {
        if (EqualsIgnoringCase(found.name, "srcset") && !srcset) srcset = found;
        else if (EqualsIgnoringCase(found.name, "sizes") && !sizes) sizes = found;
        else if (EqualsIgnoringCase(found.name, "src") && !src) src = found;
    });
    if (!srcset || !srcset->hasValue) return;
    const std::size_t begin = tagStart + srcset->valueStart;
    const std::vector<SrcsetCandidate> candidates = ParseSrcset(source.text, begin, begin + srcset->valueLength);
    std::vector<Resolution> resolved;
    std::vector<std::size_t> usable;
    for (const SrcsetCandidate& candidate : candidates) {
        resolved.push_back(Resolve(source, candidate.urlStart, candidate.urlLength, false));
        if (resolved.back().outcome == ReferenceOutcome::Embedded) usable.push_back(resolved.size() - 1);
    }
    // Without a local picture the value stays as it is, for the reader to fetch.
    if (usable.empty()) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            Note(source, candidates[k].urlStart, candidates[k].urlLength, where, resolved[k].outcome, resolved[k].path);
            if (resolved[k].outcome == ReferenceOutcome::Missing)
                NoteMissing(source, candidates[k].urlStart, candidates[k].urlLength);
        }
        return;
    }
    const std::size_t best = BestCandidate(candidates, usable);
    const RewriteList& places = *source.rewrites;
    if (sizes && !places.CanInsert(tagStart + sizes->nameStart, sizes->end - sizes->nameStart)) return;
    if (!image) {
        // A <picture>'s source keeps its media and type; its srcset becomes the one
        // picture's cid:, a whole value, which readers resolve as they do src.
        if (!places.CanInsert(begin, srcset->valueLength)) return;
        const std::string contentId = EntryFor(resolved[best], candidates[best].urlStart, false).contentId;
        Note(source, candidates[best].urlStart, candidates[best].urlLength, where,
             IsDirectory(resolved[best].path) ? ReferenceOutcome::Folder : ReferenceOutcome::Embedded,
             resolved[best].path, contentId, resolved[best].droppedSuffix);
        source.rewrites->Insert({contentId, begin, srcset->valueLength});
        if (sizes) source.rewrites->Insert({"", tagStart + sizes->nameStart, sizes->end - sizes->nameStart, true});
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (k != best)
                Note(source, candidates[k].urlStart, candidates[k].urlLength, where, ReferenceOutcome::LeftOut,
                     resolved[k].path, {}, {}, "srcset keeps one picture");
        }
        return;
    }
    // Readers that block cid: inside srcset, or drop srcset, show src alone: the
    // picture goes there, and srcset and sizes leave the element.
    const std::size_t srcsetStart = tagStart + srcset->nameStart;
    const std::size_t srcsetLength = srcset->end - srcset->nameStart;
    const bool srcHasValue = src && src->hasValue;
    const std::size_t srcStart = srcHasValue ? tagStart + src->valueStart : 0;
    const bool srcEmbedded =
        srcHasValue && src->valueLength > 0 && !source.rewrites->CanInsert(srcStart, src->valueLength);
    if (!places.CanInsert(srcsetStart, srcsetLength)) return;
    if (!srcEmbedded && srcHasValue && !places.CanInsert(srcStart, src->valueLength)) return;

    if (srcEmbedded) {
        source.rewrites->Insert({"", srcsetStart, srcsetLength, true});
    } else {
        const ResourceEntry& entry = EntryFor(resolved[best], candidates[best].urlStart, false);
        const std::string contentId = entry.contentId;
        Note(source, candidates[best].urlStart, candidates[best].urlLength, where,
             IsDirectory(resolved[best].path) ? ReferenceOutcome::Folder : ReferenceOutcome::Embedded,
             resolved[best].path, contentId, resolved[best].droppedSuffix);
        if (srcHasValue) {
            source.rewrites->Insert({contentId, srcStart, src->valueLength});
            Replaced(srcStart, "names no file; src shows the srcset picture instead");
            source.rewrites->Insert({"", srcsetStart, srcsetLength, true});
        } else {
            source.rewrites->Insert({"src=\"cid:" + contentId + "\"", srcsetStart, srcsetLength, true});
        }
    }
    if (sizes) source.rewrites->Insert({"", tagStart + sizes->nameStart, sizes->end - sizes->nameStart, true});
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!srcEmbedded && k == best) continue;
        Note(source, candidates[k].urlStart, candidates[k].urlLength, where, ReferenceOutcome::LeftOut,
             resolved[k].path, {}, {}, srcEmbedded ? "srcset left out, src is shown" : "srcset left out");
    }
}

std::size_t ResourceScanner::LeaveOutScript(const Source& source, std::size_t tagOpen, std::size_t tagStart,
                                            std::string_view inside, std::size_t after) {
    std::optional<Attribute> src;
    ForEachAttribute(inside, [&](const Attribute& found) {
        if (!src && found.hasValue && EqualsIgnoringCase(found.name, "src")) src = found;
    });
    if (!src) return std::string_view::npos;
    const std::size_t begin = tagStart + src->valueStart;
    ReferenceOutcome outcome;
    const std::optional<std::string> location =
        Locate(source.text.substr(begin, src->valueLength), source.baseLocation, outcome);
    // A remote or inline script puts no part into the message.
    if (!location) return std::string_view::npos;
    // The element runs to its end tag.
    std::size_t end = after;
    const std::size_t close = FindIgnoringCase(source.text, "</script", after);
    if (close != std::string_view::npos) {
        const std::size_t closeEnd = source.text.find('>', close);
        if (closeEnd != std::string_view::npos) end = closeEnd + 1;
    }
    if (!source.rewrites->Insert({"", tagOpen, end - tagOpen, true})) return std::string_view::npos;
    Note(source, begin, src->valueLength, "script src", ReferenceOutcome::LeftOut,
         NativeSeparators(PathRootLength(*location) > 0 ? *location : pageFolder_ + *location), {}, {},
         "scripts are left out of the message");
    return end;
}

void ResourceScanner::CollectStyleBlocks() {
    const std::string_view page = page_;
    const Source source{page, "", &rewrites_, ""};
    std::size_t cursor = 0;
    while (true) {
        const std::size_t found = FindIgnoringCase(page, "<style", cursor);
        if (found == std::string_view::npos) return;
        const std::size_t tagEnd = page.find('>', found + 6);
        if (tagEnd == std::string_view::npos) return;
        cursor = tagEnd + 1;
        const std::size_t end = StyleBlockEnd(page, found, tagEnd);
        if (end == std::string_view::npos) continue;
        CollectCss(source, cursor, end, kStyleBlock);
        cursor = end;
    }
}

void ResourceScanner::CollectSrcset(const Source& source, std::size_t begin, std::size_t end, std::string_view where) {
    for (const SrcsetCandidate& candidate : ParseSrcset(source.text, begin, end))
        Record(source, candidate.urlStart, candidate.urlLength, where, false);
}

void ResourceScanner::CollectCss(const Source& source, std::size_t begin, std::size_t end, std::string_view where) {
    const std::string_view text = source.text;
    // Made when first needed: most style attributes name no file.
    std::string urlWhere, importWhere;
    const auto named = [where](std::string& text, std::string_view what) -> std::string_view {
        if (text.empty()) text = std::string(where) + std::string(what);
        return text;
    };
    std::size_t i = begin;
    while (i < end) {
        const char c = text[i];
        if (c == '/' && i + 1 < end && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            if (close == std::string_view::npos || close + 2 > end) return;
            i = close + 2;
        } else if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, i + 1);
            i = close == std::string_view::npos || close >= end ? end : close + 1;
        } else if (c == '@' && StartsWithIgnoringCase(text.substr(i, end - i), "@import")) {
            std::size_t j = i + 7;
            while (j < end && IsCssBlank(text[j])) ++j;
            i = j;
            if (j < end && (text[j] == '"' || text[j] == '\'')) {
                const std::size_t close = text.find(text[j], j + 1);
                if (close == std::string_view::npos || close >= end) return;
                if (close > j + 1) Record(source, j + 1, close - j - 1, named(importWhere, " @import"), true);
                i = close + 1;
            } else if (StartsWithIgnoringCase(text.substr(j, end - j), "url(")) {
                const std::optional<CssUrl> url = ParseCssUrl(text, j, end);
                if (!url) return;
                if (url->length > 0) Record(source, url->start, url->length, named(importWhere, " @import"), true);
                i = url->next;
            }
        } else if ((c == 'u' || c == 'U') && StartsWithIgnoringCase(text.substr(i, end - i), "url(") &&
                   (i == begin || !IsIdentifierChar(text[i - 1]))) {
            const std::optional<CssUrl> url = ParseCssUrl(text, i, end);
            if (!url) return;
            if (url->length > 0) Record(source, url->start, url->length, named(urlWhere, " url()"), false, false, true);
            i = url->next;
        } else {
            ++i;
        }
    }
}

std::vector<ResourceScanner::SheetText> ResourceScanner::ReadStyleSheets() {
    std::vector<SheetText> sheets;
    // Sheets found while reading a sheet are appended, so the loop reaches them too.
    for (std::size_t index = 0; index < resources_.Size(); ++index) {
        if (!resources_.Entries()[index].styleSheet) continue;
        const std::string path = resources_.Entries()[index].path;
        std::optional<InputFile> file = InputFile::Open(path);
        if (!file) continue;
        std::optional<std::string> text = file->ReadWhole();
        if (!text) continue;
        const std::string location = locations_[path];
        const std::string base = DirectoryPart(location).value_or("");
        SheetText sheet{path, std::move(*text), {}};
        CollectCss(Source{sheet.text, base, &sheet.rewrites, location}, 0, sheet.text.size(), location);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

std::optional<std::string> ResourceScanner::Locate(std::string_view value, std::string_view baseLocation,
                                                   ReferenceOutcome& outcome) const {
    // Sets outcome on every way out. On success it is Missing, the right answer should the file
    // not be on disk; the caller has to check that. The result has "/" separators and is relative
    // to the page's folder unless rooted.
    if (value.size() > kMaxReferenceLength) {
        outcome = ReferenceOutcome::TooLong;
        return std::nullopt;
    }
    const std::string lowered = Lowered(value);
    if (IsRemote(lowered)) {
        outcome = ReferenceOutcome::Remote;
        return std::nullopt;
    }
    // file:///home/u/a.gif names /home/u/a.gif (and file:///C|/a.gif C:/a.gif on Windows).
    std::string text = lowered.starts_with("file:///") ? FileUrlPath(value) : std::string(value);
    // Done before decoding, so backslashes written in the value become separators while one
    // written as %5C stays a backslash.
    std::replace(text.begin(), text.end(), '\\', '/');

    const std::string decoded = DecodeReference(text);
    outcome = ReferenceOutcome::NotLocal;
    // Left alone: an empty value, a fragment such as "#top", any scheme, and a value with a zero
    // byte (%00), which cannot be part of a file name.
    if (decoded.empty() || decoded.front() == '#' || HasScheme(decoded) || decoded.find('\0') != std::string::npos)
        return std::nullopt;
    // The path is made from the decoded text, so its length is measured as well.
    if (decoded.size() > kMaxReferenceLength) {
        outcome = ReferenceOutcome::TooLong;
        return std::nullopt;
    }
    outcome = ReferenceOutcome::Missing;
    // A rooted value ignores the base. With base "css/" the value "../img/a.png" becomes
    // "css/../img/a.png" and then "img/a.png".
    return NormalizePath(PathRootLength(decoded) > 0 ? decoded : std::string(baseLocation) + decoded);
}

bool ResourceScanner::ExistsOnDisk(const std::string& path) {
    // Remembers both answers, so a picture used many times costs one look at the disk. A file
    // created or deleted later goes unnoticed until ClearLists.
    auto [known, added] = onDisk_.try_emplace(path, false);
    if (added) known->second = FileExists(path);
    return known->second;
}

void ResourceScanner::Note(const Source& source, std::size_t position, std::size_t length, std::string_view where,
                           ReferenceOutcome outcome, std::string path, std::string contentId, std::string droppedSuffix,
                           std::string reason) {
    if (!keepFindings_) return;
    FoundReference found;
    found.value = std::string(source.text.substr(position, std::min<std::size_t>(length, 200)));
    found.where = std::string(where);
    found.outcome = outcome;
    found.path = std::move(path);
    found.contentId = std::move(contentId);
    found.source = std::string(source.name);
    found.position = position;
    found.droppedSuffix = std::move(droppedSuffix);
    found.reason = std::move(reason);
    findings_.push_back(std::move(found));
}

void ResourceScanner::NoteMissing(const Source& source, std::size_t position, std::size_t length) {
    std::string value(source.text.substr(position, std::min<std::size_t>(length, 200)));
    if (!source.name.empty()) value = std::string(source.name) + ": " + value;
    missing_.push_back({std::move(value), source.name.empty(), position});
}

void ResourceScanner::Replaced(std::size_t position, std::string_view reason) {
    std::erase_if(missing_, [&](const MissingPlace& place) { return place.inPage && place.position == position; });
    for (FoundReference& found : findings_) {
        if (found.source.empty() && found.position == position && found.outcome == ReferenceOutcome::Missing) {
            found.outcome = ReferenceOutcome::LeftOut;
            found.reason = std::string(reason);
        }
    }
}

std::vector<std::string> ResourceScanner::MissingReferences() const {
    // In reading order: the page from top to bottom, then the sheets as found.
    std::vector<const MissingPlace*> places;
    for (const MissingPlace& place : missing_) places.push_back(&place);
    std::stable_sort(places.begin(), places.end(), [](const MissingPlace* a, const MissingPlace* b) {
        return a->inPage && (!b->inPage || a->position < b->position);
    });
    std::vector<std::string> values;
    std::unordered_set<std::string_view> seen;
    for (const MissingPlace* place : places)
        if (seen.insert(place->value).second) values.push_back(place->value);
    return values;
}

const ResourceScanner::Resolution& ResourceScanner::Resolve(const Source& source, std::size_t position,
                                                            std::size_t length, bool keepFragment) {
    // Enough for the files of any page; a page of countless distinct values is looked up as it goes.
    constexpr std::size_t kMostKnown = 4096;
    resolvedAnew_ = {};
    if (source.text.data() != page_.data() || !source.baseLocation.empty())
        return resolvedAnew_ = ResolveAnew(source, position, length, keepFragment);
    auto& known = pageResolutions_[keepFragment ? 1 : 0];
    const std::string_view value = source.text.substr(position, length);
    if (const auto found = known.find(value); found != known.end()) return found->second;
    resolvedAnew_ = ResolveAnew(source, position, length, keepFragment);
    if (known.size() >= kMostKnown) return resolvedAnew_;
    return known.emplace(value, resolvedAnew_).first->second;
}

ResourceScanner::Resolution ResourceScanner::ResolveAnew(const Source& source, std::size_t position, std::size_t length,
                                                         bool keepFragment) {
    Resolution resolution;
    resolution.rewriteLength = length;
    const std::string_view value = source.text.substr(position, length);
    const std::optional<std::string> location = Locate(value, source.baseLocation, resolution.outcome);
    if (!location) return resolution;
    const auto pathOf = [&](const std::string& at) {
        return NativeSeparators(PathRootLength(at) > 0 ? at : pageFolder_ + at);
    };
    resolution.location = *location;
    resolution.path = pathOf(*location);
    if (resources_.Find(resolution.path) || ExistsOnDisk(resolution.path)) {
        resolution.outcome = ReferenceOutcome::Embedded;
        return resolution;
    }
    // "logo.png?v=2", "hero.jpg#top": a query for a web server, or a fragment,
    // after the name of a file that exists.
    const std::size_t cut = value.find_first_of("?#");
    if (cut == std::string_view::npos || cut == 0) return resolution;
    ReferenceOutcome bareOutcome;
    const std::optional<std::string> bare = Locate(value.substr(0, cut), source.baseLocation, bareOutcome);
    if (!bare) return resolution;
    const std::string barePath = pathOf(*bare);
    if (!resources_.Find(barePath) && !ExistsOnDisk(barePath)) return resolution;
    resolution.outcome = ReferenceOutcome::Embedded;
    resolution.location = *bare;
    resolution.path = barePath;
    const std::size_t hash = value.find('#', cut);
    resolution.rewriteLength = keepFragment && hash != std::string_view::npos ? hash : length;
    resolution.droppedSuffix = std::string(value.substr(cut, resolution.rewriteLength - cut));
    return resolution;
}

const ResourceEntry& ResourceScanner::EntryFor(const Resolution& resolution, std::size_t position, bool styleSheet,
                                               bool fromStyle) {
    ResourceEntry* entry = resources_.Find(resolution.path);
    if (!entry) {
        std::string contentId;
        // Two distinct files must never share a content id, so a repeat is drawn again.
        do {
            auto first = static_cast<unsigned>(random_());
            auto second = static_cast<unsigned>(random_());
            contentId = std::to_string(static_cast<unsigned long long>(position) + second) + "$" +
                        std::to_string(first) + "@" + hostName_;
        } while (!issuedContentIds_.insert(contentId).second);
        locations_.emplace(resolution.path, resolution.location);
        resources_.Append(ResourceEntry{resolution.path, contentId, false, std::nullopt});
        entry = resources_.Find(resolution.path);
    }
    entry->styleSheet = entry->styleSheet || styleSheet;
    entry->attributeReference = entry->attributeReference || !fromStyle;
    return *entry;
}

bool ResourceScanner::Record(const Source& source, std::size_t position, std::size_t length, std::string_view where,
                             bool styleSheet, bool keepFragment, bool fromStyle) {
    // A range that overlaps a recorded one is dropped before it can add a part.
    if (!source.rewrites->CanInsert(position, length)) {
        Note(source, position, length, where, ReferenceOutcome::Overlap);
        return false;
    }
    const Resolution& resolution = Resolve(source, position, length, keepFragment);
    if (resolution.outcome != ReferenceOutcome::Embedded) {
        if (keepFindings_) Note(source, position, length, where, resolution.outcome, resolution.path);
        if (resolution.outcome == ReferenceOutcome::Missing) NoteMissing(source, position, length);
        return false;
    }
    const std::string& contentId = EntryFor(resolution, position, styleSheet, fromStyle).contentId;
    if (keepFindings_)
        Note(source, position, length, where,
             IsDirectory(resolution.path) ? ReferenceOutcome::Folder : ReferenceOutcome::Embedded, resolution.path,
             contentId, resolution.droppedSuffix);
    return source.rewrites->Insert(contentId, position, resolution.rewriteLength);
}

bool ResourceScanner::AddReference(std::size_t position, std::size_t length) {
    // The position must lie within the page, as substr throws beyond its end. Works on the lists
    // as they are, so it can add to what CollectAllReferences found.
    return Record(Source{page_, "", &rewrites_, ""}, position, length, "", false);
}

bool ResourceScanner::ResolveReference(std::size_t position, std::size_t length, std::string& path) {
    if (position > page_.size() || length > page_.size() - position) return false;
    const Resolution resolution = Resolve(Source{page_, "", &rewrites_, ""}, position, length, false);
    if (resolution.outcome != ReferenceOutcome::Embedded) return false;
    path = resolution.path;
    return true;
}

bool ResourceScanner::DetectCharset(std::string& charset) const {
    const std::string_view page = page_;
    constexpr std::string_view kMeta = "<meta ";
    std::size_t cursor = 0;
    while (true) {
        const std::size_t found = FindIgnoringCase(page, kMeta, cursor);
        if (found == std::string_view::npos) return false;
        const std::size_t tagStart = found + kMeta.size();
        const std::size_t tagEnd = page.find('>', tagStart);
        if (tagEnd == std::string_view::npos) return false;
        cursor = tagEnd + 1;

        const std::string_view inside = page.substr(tagStart, tagEnd - tagStart);
        std::optional<std::string> name;
        // A charset attribute takes precedence over http-equiv in the same tag. If its value is
        // unusable, http-equiv is not tried and the search moves to the next tag.
        if (std::optional<std::string_view> value = AttributeValue(inside, "charset")) {
            std::string_view trimmed = *value;
            while (!trimmed.empty() && (IsHtmlBlank(trimmed.back()) || trimmed.back() == '/')) trimmed.remove_suffix(1);
            while (!trimmed.empty() && IsHtmlBlank(trimmed.front())) trimmed.remove_prefix(1);
            name = CharsetName(trimmed);
        } else if (const std::optional<std::string_view> pragma = AttributeValue(inside, "http-equiv")) {
            std::string_view trimmed = *pragma;
            while (!trimmed.empty() && IsHtmlBlank(trimmed.back())) trimmed.remove_suffix(1);
            while (!trimmed.empty() && IsHtmlBlank(trimmed.front())) trimmed.remove_prefix(1);
            const std::optional<std::string_view> content = AttributeValue(inside, "content");
            // Both attributes are needed: a content value without http-equiv "content-type", such
            // as a description, is not searched for a charset.
            if (EqualsIgnoringCase(trimmed, "content-type") && content) name = CharsetParameter(*content);
        }
        // The first usable name ends the search; charset is left as it was when none is found.
        if (name) {
            charset = std::move(*name);
            return true;
        }
    }
}

std::string ResourceScanner::RewritePage() const { return Rewritten(page_, rewrites_, inlined_); }

void ResourceScanner::WriteRewrittenPage(const PieceSink& sink) const {
    WriteRewritten(page_, rewrites_, inlined_, sink);
}

std::string ResourceScanner::DecodeReference(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    bool escapedHighByte = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            const int byte = HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]);
            escapedHighByte |= byte > 127;
            decoded += static_cast<char>(byte);
            i += 3;
            continue;
        }
        if (c == '&') {
            if (const std::size_t taken = DecodeCharacterReference(text, i, decoded)) {
                i += taken;
                continue;
            }
        }
        decoded += c;
        ++i;
    }
    if (escapedHighByte) {
        std::string ansi;
        if (Utf8ToAnsi(decoded, ansi) == 0) decoded = std::move(ansi);
    }
    return decoded;
}

int ResourceScanner::Utf8ToAnsi(std::string_view utf8, std::string& ansi) {
    // Checks but does not convert: valid UTF-8 is copied unchanged with 0, anything else gives -1
    // and leaves ansi as it was.
    if (!IsValidUtf8(utf8)) return -1;
    ansi.assign(utf8);
    return 0;
}

std::string ResourceScanner::NormalizePath(std::string_view path) {
    const std::size_t rootLength = PathRootLength(path);
    const bool absolute = rootLength > 0;
    std::vector<std::string_view> segments;
    std::size_t i = rootLength;
    // The end itself is included, so a path ending in "/" yields one last empty segment, which is
    // dropped; i then passes the end and the loop stops.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(i, slash - i);
        if (segment == "..") {
            // ".." removes the segment before it. With none left, a relative path keeps it and a
            // rooted one drops it: "a/../../b" becomes "../b", "/../b" becomes "/b".
            if (!segments.empty() && segments.back() != "..") segments.pop_back();
            else if (!absolute) segments.push_back(segment);
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        i = slash + 1;
    }
    std::string normalized(path.substr(0, rootLength));
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k > 0) normalized += '/';
        normalized += segments[k];
    }
    // A trailing slash is kept, so "a/b/" still reads as a folder; the last test avoids doubling
    // the slash of a bare root.
    if (path.ends_with('/') && !normalized.empty() && !normalized.ends_with('/')) normalized += '/';
    // "a/.." cancels out completely and becomes ".", so the result is never empty.
    if (normalized.empty()) normalized.push_back('.');
    return normalized;
}

}  // namespace quillpost

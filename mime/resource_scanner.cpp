#include "mime/resource_scanner.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "mime/message_writer.h"
#include "platform/path.h"
#include "platform/text.h"

namespace quillpost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i;
}

bool IsRemote(std::string_view loweredValue) {
    return loweredValue.starts_with("http://") || loweredValue.starts_with("https://") ||
           loweredValue.starts_with("ftp://");
}

// The charset goes into a quoted header parameter, so nothing may break out of it.
bool IsHeaderSafeName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '"' || c == '\\';
    });
}

// The value of a charset attribute of a meta tag, quoted or not, when it is a
// name that may stand in a header.
std::optional<std::string_view> CharsetAttribute(std::string_view tag) {
    constexpr std::string_view kCharset = "charset";
    const std::size_t at = tag.find(kCharset);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = SkipBlanks(tag, at + kCharset.size());
    if (i == tag.size() || tag[i] != '=') return std::nullopt;
    i = SkipBlanks(tag, i + 1);
    if (i == tag.size()) return std::nullopt;
    std::string_view name;
    if (tag[i] == '"' || tag[i] == '\'') {
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        name = tag.substr(i + 1, close - i - 1);
    } else {
        std::size_t end = i;
        while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '/') ++end;
        name = tag.substr(i, end - i);
    }
    if (name.empty() || name.size() > kMaxCharsetLength || !IsHeaderSafeName(name)) return std::nullopt;
    return name;
}

}  // namespace

const ResourceEntry* ResourceList::Find(const std::string& path) const {
    auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : &entries_[found->second];
}

const ResourceEntry& ResourceList::Append(ResourceEntry entry) {
    byPath_.emplace(entry.path, entries_.size());
    entries_.push_back(std::move(entry));
    return entries_.back();
}

void ResourceList::Clear() {
    entries_.clear();
    byPath_.clear();
}

bool RewriteList::CanInsert(std::size_t position, std::size_t length) const {
    auto next = byPosition_.lower_bound(position);
    if (next != byPosition_.end() && (next->first == position || next->first < position + length))
        return false;
    if (next != byPosition_.begin()) {
        const RewriteEntry& previous = std::prev(next)->second;
        if (previous.position + previous.length > position) return false;
    }
    return true;
}

bool RewriteList::Insert(RewriteEntry entry) {
    if (!CanInsert(entry.position, entry.length)) return false;
    // Passes mostly find places in ascending order, so the end is the usual hint.
    byPosition_.emplace_hint(byPosition_.end(), entry.position, std::move(entry));
    return true;
}

std::vector<RewriteEntry> RewriteList::Entries() const {
    std::vector<RewriteEntry> entries;
    entries.reserve(byPosition_.size());
    for (const auto& [position, entry] : byPosition_) entries.push_back(entry);
    return entries;
}

ResourceScanner::ResourceScanner(std::string hostName, RandomSource random)
    : hostName_(std::move(hostName)), random_(std::move(random)) {}

void ResourceScanner::SetPage(std::string_view bytes) {
    page_ = NormalizeLineEnds(bytes);
    lowered_ = page_;
    std::transform(lowered_.begin(), lowered_.end(), lowered_.begin(), [](char c) { return LowerAscii(c); });
}

void ResourceScanner::ReleasePage() {
    std::string().swap(page_);
    std::string().swap(lowered_);
}

void ResourceScanner::ClearLists() {
    resources_.Clear();
    rewrites_.Clear();
    issuedContentIds_.clear();
}

void ResourceScanner::CollectAllReferences() {
    ClearLists();
    for (const ReferencePass& pass : kReferencePasses) CollectReferences(pass.tag, pass.attribute);
}

void ResourceScanner::CollectReferences(std::string_view tag, std::string_view attribute) {
    const std::string_view lowered = lowered_;
    std::size_t cursor = 0;
    while (true) {
        std::size_t found = lowered.find(tag, cursor);
        if (found == std::string_view::npos) return;
        std::size_t tagStart = found + tag.size();
        std::size_t tagEnd = lowered.find('>', tagStart);
        if (tagEnd == std::string_view::npos) return;
        cursor = tagEnd + 1;

        std::string_view inside = lowered.substr(tagStart, tagEnd - tagStart);
        std::size_t name = inside.find(attribute);
        if (name == std::string_view::npos) continue;
        std::size_t i = SkipBlanks(inside, name + attribute.size());
        if (i == inside.size() || inside[i] != '=') continue;
        i = SkipBlanks(inside, i + 1);
        if (i == inside.size()) continue;

        std::size_t valueStart = i;
        std::size_t valueEnd;
        if (inside[i] == '"' || inside[i] == '\'') {
            valueStart = i + 1;
            valueEnd = inside.find(inside[i], valueStart);
            if (valueEnd == std::string_view::npos) continue;
        } else {
            valueEnd = std::min(inside.find(' ', valueStart), inside.size());
        }
        if (IsRemote(inside.substr(valueStart, valueEnd - valueStart))) continue;
        AddReference(tagStart + valueStart, valueEnd - valueStart);
    }
}

bool ResourceScanner::ResolveReference(std::size_t position, std::size_t length,
                                       std::string& path) const {
    if (length > kMaxReferenceLength || position > page_.size() || length > page_.size() - position)
        return false;
    std::string value = page_.substr(position, length);
    // file:///home/u/a.gif names /home/u/a.gif: only the scheme and the empty host go.
    if (std::string_view(lowered_).substr(position, length).starts_with("file:///")) value.erase(0, 7);
    std::replace(value.begin(), value.end(), '\\', '/');

    std::string decoded = DecodeReference(value);
    if (decoded.empty() || decoded.size() > kMaxReferenceLength ||
        decoded.find('\0') != std::string::npos)
        return false;
    std::string resolved = decoded.front() == '/' ? decoded : pageFolder_ + decoded;
    if (!FileExists(resolved)) return false;
    path = std::move(resolved);
    return true;
}

bool ResourceScanner::AddReference(std::size_t position, std::size_t length) {
    // A range that overlaps a recorded one is dropped before it can add a part.
    if (!rewrites_.CanInsert(position, length)) return false;
    std::string path;
    if (!ResolveReference(position, length, path)) return false;

    std::string contentId;
    if (const ResourceEntry* known = resources_.Find(path)) {
        contentId = known->contentId;
    } else {
        // Two distinct files must never share a content id, so a repeat is drawn again.
        do {
            auto first = static_cast<unsigned>(random_());
            auto second = static_cast<unsigned>(random_());
            contentId = std::to_string(static_cast<unsigned long long>(position) + second) + "$" +
                        std::to_string(first) + "@" + hostName_;
        } while (!issuedContentIds_.insert(contentId).second);
        resources_.Append({std::move(path), contentId});
    }
    return rewrites_.Insert({std::move(contentId), position, length});
}

bool ResourceScanner::DetectCharset(std::string& charset) const {
    const std::string_view lowered = lowered_;
    constexpr std::string_view kMeta = "<meta ";
    std::size_t cursor = 0;
    while (true) {
        std::size_t found = lowered.find(kMeta, cursor);
        if (found == std::string_view::npos) return false;
        std::size_t tagStart = found + kMeta.size();
        std::size_t tagEnd = lowered.find('>', tagStart);
        if (tagEnd == std::string_view::npos) return false;
        cursor = tagEnd + 1;

        std::string_view tag = lowered.substr(tagStart, tagEnd - tagStart);
        if (tag.find("content-type") == std::string_view::npos) {
            // The HTML5 form <meta charset="utf-8">: without it a UTF-8 page would
            // be declared iso-8859-1 and its text garbled in every mail reader.
            if (std::optional<std::string_view> name = CharsetAttribute(tag)) {
                charset.assign(*name);
                return true;
            }
            continue;
        }

        constexpr std::string_view kContent = "content";
        std::size_t i = 0;
        bool hasValue = false;
        for (std::size_t at = tag.find(kContent); at != std::string_view::npos;
             at = tag.find(kContent, i)) {
            i = SkipBlanks(tag, at + kContent.size());
            if (i < tag.size() && tag[i] == '=') {
                hasValue = true;
                break;
            }
        }
        if (!hasValue) continue;
        i = SkipBlanks(tag, i + 1);
        if (i == tag.size()) continue;

        std::string_view value;
        if (tag[i] == '"' || tag[i] == '\'') {
            std::size_t close = tag.find(tag[i], i + 1);
            if (close == std::string_view::npos) continue;
            value = tag.substr(i + 1, close - i - 1);
        } else {
            value = tag.substr(i);
        }

        constexpr std::string_view kCharset = "charset";
        std::size_t at = value.find(kCharset);
        if (at == std::string_view::npos) continue;
        std::size_t j = SkipBlanks(value, at + kCharset.size());
        if (j == value.size() || value[j] != '=') continue;
        j = SkipBlanks(value, j + 1);
        std::size_t nameEnd = j;
        while (nameEnd < value.size() && !IsBlank(value[nameEnd])) ++nameEnd;
        std::string_view name = value.substr(j, nameEnd - j);
        if (name.empty() || name.size() > kMaxCharsetLength || !IsHeaderSafeName(name)) continue;
        charset.assign(name);
        return true;
    }
}

std::string ResourceScanner::RewritePage() const {
    std::size_t size = page_.size();
    for (const auto& [position, entry] : rewrites_) size += 4 + entry.contentId.size();
    std::string page;
    page.reserve(size);
    std::size_t copied = 0;
    for (const auto& [position, entry] : rewrites_) {
        page.append(page_, copied, position - copied);
        page += "cid:";
        page += entry.contentId;
        copied = position + entry.length;
    }
    page.append(page_, copied);
    return page;
}

std::string ResourceScanner::DecodeReference(std::string_view text) {
    static constexpr struct {
        std::string_view entity;
        char byte;
    } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};

    std::string decoded;
    decoded.reserve(text.size());
    bool escapedHighByte = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            int byte = HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]);
            escapedHighByte |= byte > 127;
            decoded += static_cast<char>(byte);
            i += 3;
            continue;
        }
        if (c == '&') {
            bool matched = false;
            for (const auto& [entity, byte] : kEntities) {
                if (StartsWithIgnoringCase(text.substr(i), entity)) {
                    decoded += byte;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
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
    if (ValidUtf8Prefix(utf8) != utf8.size()) return -1;
    ansi.assign(utf8);
    return 0;
}

}  // namespace quillpost

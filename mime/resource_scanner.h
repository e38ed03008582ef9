#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillpost {

// One distinct local file the page refers to, embedded once as a related part.
struct ResourceEntry {
    std::string path;       // as used to open the file
    std::string contentId;  // without the angle brackets
};

// The distinct files in the order each was first met, with a hash index by path
// so that pages with thousands of references stay linear.
class ResourceList {
public:
    const ResourceEntry* Find(const std::string& path) const;
    const ResourceEntry& Append(ResourceEntry entry);
    void Clear();

    const std::vector<ResourceEntry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<ResourceEntry> entries_;
    std::unordered_map<std::string, std::size_t> byPath_;
};

// One place in the page whose bytes become "cid:" and the content id.
struct RewriteEntry {
    std::string contentId;
    std::size_t position = 0;
    std::size_t length = 0;

    bool operator==(const RewriteEntry&) const = default;
};

// Places to replace, in ascending position, positions distinct and ranges disjoint.
class RewriteList {
public:
    // False when the position is taken or the range overlaps a recorded one.
    bool CanInsert(std::size_t position, std::size_t length) const;
    bool Insert(RewriteEntry entry);
    void Clear() { byPosition_.clear(); }

    std::vector<RewriteEntry> Entries() const;
    std::size_t Size() const { return byPosition_.size(); }
    bool Empty() const { return byPosition_.empty(); }

    auto begin() const { return byPosition_.begin(); }
    auto end() const { return byPosition_.end(); }

private:
    std::map<std::size_t, RewriteEntry> byPosition_;
};

// A tag text and the attribute whose value may name a local file.
struct ReferencePass {
    std::string_view tag;
    std::string_view attribute;
};

// The passes over a page, in the order they run.
inline constexpr ReferencePass kReferencePasses[] = {
    {"<link", "href"}, {"<script", "src"}, {"<img", "src"}, {"<", "background"}, {"<input", "src"},
};

// Longest reference, decoded path and charset name that are taken; longer ones are left alone.
inline constexpr std::size_t kMaxReferenceLength = 519;
inline constexpr std::size_t kMaxCharsetLength = 63;

// Finds the local files an HTML page refers to, gives each a content id and
// produces the page with those references turned into "cid:" references.
class ResourceScanner {
public:
    // Draws one value of 0..32767 for content ids.
    using RandomSource = std::function<int()>;

    // hostName ends every content id.
    ResourceScanner(std::string hostName, RandomSource random);

    // Relative references are looked up here (ending with "/"), not in the
    // process's current folder.
    void SetPageFolder(std::string folder) { pageFolder_ = std::move(folder); }
    const std::string& PageFolder() const { return pageFolder_; }

    // Takes the page's bytes, every line end made CR LF; NUL bytes are kept.
    void SetPage(std::string_view bytes);
    const std::string& PageText() const { return page_; }
    void ReleasePage();
    // Once the passes and the charset search are done, only the page text is needed.
    void ReleaseLoweredPage() { std::string().swap(lowered_); }

    // Runs every pass of kReferencePasses over the page, after emptying both lists.
    void CollectAllReferences();
    void CollectReferences(std::string_view tag, std::string_view attribute);
    // True when the reference names something that exists and was recorded for rewriting.
    bool AddReference(std::size_t position, std::size_t length);
    // True when the path the reference names exists (a file or a folder).
    bool ResolveReference(std::size_t position, std::size_t length, std::string& path) const;
    // The charset a meta tag declares (Content-Type or the charset attribute), in lower case.
    bool DetectCharset(std::string& charset) const;
    // The page with every recorded range replaced by "cid:" and its content id.
    std::string RewritePage() const;

    const ResourceList& Resources() const { return resources_; }
    const RewriteList& Rewrites() const { return rewrites_; }
    void ClearLists();

    // Percent escapes and the four entities &amp; &quot; &lt; &gt; decoded; escaped
    // bytes above 127 are taken as UTF-8 when they form valid UTF-8.
    static std::string DecodeReference(std::string_view text);
    // Converts UTF-8 to the locale's encoding, which is UTF-8: the text is checked
    // and copied. Returns 0, or -1 when the input is not valid UTF-8.
    static int Utf8ToAnsi(std::string_view utf8, std::string& ansi);

private:
    std::string hostName_;
    RandomSource random_;
    std::string pageFolder_;
    std::string page_;
    std::string lowered_;
    ResourceList resources_;
    RewriteList rewrites_;
    std::unordered_set<std::string> issuedContentIds_;
};

}  // namespace quillpost

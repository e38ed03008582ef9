#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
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
    // Linked as a style sheet or imported: its own url() values are references too.
    bool styleSheet = false;
    // A style sheet that refers to local files, as it is embedded: its
    // references turned into "cid:" references. Empty otherwise, and the file
    // is embedded as it is.
    std::optional<std::string> rewrittenText;
    // Referenced from an attribute (or imported), not from a url() of a style alone.
    bool attributeReference = false;
};

// The distinct files in the order each was first met, with a hash index by path
// (by PathKey: on Windows letter case does not count) so that pages with
// thousands of references stay linear.
class ResourceList {
public:
    const ResourceEntry* Find(const std::string& path) const;
    ResourceEntry* Find(const std::string& path);
    const ResourceEntry& Append(ResourceEntry entry);
    void Clear();

    const std::vector<ResourceEntry>& Entries() const { return entries_; }
    ResourceEntry& At(std::size_t index) { return entries_[index]; }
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
    // The range becomes contentId's text as it is, without "cid:" (an
    // attribute or element left out, or an attribute put in its place).
    bool literal = false;

    bool operator==(const RewriteEntry&) const = default;
};

// Places to replace, in ascending position, positions distinct and ranges disjoint.
// Kept compact (a page may hold hundreds of thousands): each place is a
// position, a length and the index of its content id; places met in ascending
// order, as one pass meets them, are appended and merged in once.
class RewriteList {
public:
    // False when the position is taken or the range overlaps a recorded one.
    bool CanInsert(std::size_t position, std::size_t length) const;
    bool Insert(RewriteEntry entry);
    bool Insert(std::string_view contentId, std::size_t position, std::size_t length, bool literal = false);
    void Clear();

    std::vector<RewriteEntry> Entries() const;
    std::size_t Size() const { return sorted_.size() + pending_.size(); }
    bool Empty() const { return Size() == 0; }

    // Calls visit(position, length, contentId, literal) for every place, in ascending position.
    template <typename Visit>
    void ForEach(Visit visit) const {
        // Both lists in step, so that no merged copy of them is made.
        const auto visitPlace = [&](const Place& place) {
            visit(place.position, place.length, contentIds_[place.contentId & ~kLiteralBit],
                  (place.contentId & kLiteralBit) != 0);
        };
        std::size_t next = 0;
        for (const Place& place : sorted_) {
            for (; next < pending_.size() && pending_[next].position < place.position; ++next)
                visitPlace(pending_[next]);
            visitPlace(place);
        }
        for (; next < pending_.size(); ++next) visitPlace(pending_[next]);
    }

private:
    // The top bit of a place's contentId marks a literal replacement.
    static constexpr std::uint32_t kLiteralBit = 0x80000000u;
    struct Place {
        std::size_t position;
        std::uint32_t length;
        std::uint32_t contentId;
    };
    static bool Fits(const std::vector<Place>& places, std::size_t position, std::size_t length);
    void Merge() const;

    mutable std::vector<Place> sorted_;
    mutable std::vector<Place> pending_;  // ascending, not yet merged into sorted_
    std::vector<std::string> contentIds_;
    // Looked up by string_view, without a string made for each place.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> contentIdIndex_;
};

// How a pass reads the value of its attribute.
enum class ValueKind {
    Url,      // one reference
    Srcset,   // image candidates: every URL a reference, descriptors kept
    Css,      // a declaration list: every url() a reference
    Element,  // one reference whose fragment names an element of the file: the fragment is kept
};

// A tag text and the attribute whose value may name a local file.
struct ReferencePass {
    std::string_view tag;
    std::string_view attribute;
    ValueKind kind = ValueKind::Url;
    // The tag text is the whole tag name ("<use" does not match "<user").
    bool wholeName = false;
};

// The passes over a page, in the order they run; <style> blocks are read after them.
// The first five match tag and attribute texts as they always have; later ones
// are appended so that pages without them keep their content ids.
inline constexpr ReferencePass kReferencePasses[] = {
    {"<link", "href"},
    {"<script", "src"},
    {"<img", "src"},
    {"<", "background"},
    {"<input", "src"},
    {"<img", "srcset", ValueKind::Srcset},
    {"<source", "srcset", ValueKind::Srcset},
    {"<", "style", ValueKind::Css},
    // Outlook's VML, usually inside <!--[if mso]> blocks.
    {"<v:fill", "src", ValueKind::Url, true},
    {"<v:image", "src", ValueKind::Url, true},
    {"<v:imagedata", "src", ValueKind::Url, true},
    // Embedded documents, and pictures and symbols of inline SVG.
    {"<object", "data", ValueKind::Url, true},
    {"<embed", "src", ValueKind::Url, true},
    {"<image", "href", ValueKind::Url, true},
    {"<image", "xlink:href", ValueKind::Url, true},
    {"<use", "href", ValueKind::Element, true},
    {"<use", "xlink:href", ValueKind::Element, true},
};

// Longest reference, decoded path and charset name that are taken; longer ones are left alone.
inline constexpr std::size_t kMaxReferenceLength = 519;
inline constexpr std::size_t kMaxCharsetLength = 63;

// What became of one reference, for the pre-flight report.
enum class ReferenceOutcome {
    Embedded,  // a related part answers it
    Remote,    // http, https or ftp: left for the reader to fetch
    Missing,   // a local file that does not exist
    NotLocal,  // another scheme, an anchor or inline data
    Folder,    // names a folder: the page refers to a content id that no part answers
    TooLong,   // longer than kMaxReferenceLength
    Overlap,   // its text lies inside another reference already taken
    LeftOut,   // a local file deliberately not put into the message (see FoundReference::problem)
};

struct FoundReference {
    std::string value;  // as written, cut at 200 bytes
    std::string where;  // "img src", "style url()", "css/site.css url()" ...
    ReferenceOutcome outcome = ReferenceOutcome::Missing;
    std::string path;          // the file named, for local references
    std::string contentId;     // for embedded ones
    std::string source;        // empty for the page, else the style sheet's location
    std::size_t position = 0;  // in the page or the sheet
    // Embedded: the query or fragment dropped to find the file ("?v=2"), if any.
    std::string droppedSuffix;
    // Embedded: written into the page as a data: URI rather than as a part.
    bool inlineData = false;
    // LeftOut: why.
    std::string reason;
};

// Finds the local files an HTML page refers to, gives each a content id and
// produces the page with those references turned into "cid:" references.
class ResourceScanner {
public:
    // Draws one value of 0..32767 for content ids.
    using RandomSource = std::function<int()>;
    // The content type of a file, for pictures written into the page as data: URIs.
    using ContentTypeOf = std::function<std::string(const std::string& path)>;
    // Receives the rewritten text piece by piece.
    using PieceSink = std::function<void(std::string_view)>;

    // hostName ends every content id.
    ResourceScanner(std::string hostName, RandomSource random);

    // Relative references are looked up here (ending with "/"), not in the
    // process's current folder.
    void SetPageFolder(std::string folder) { pageFolder_ = std::move(folder); }
    const std::string& PageFolder() const { return pageFolder_; }

    // Takes the page's bytes, every line end made CR LF; NUL bytes are kept.
    void SetPage(std::string_view bytes);
    // Takes a page whose line ends are already CR LF.
    void SetNormalizedPage(std::string page) {
        page_ = std::move(page);
        for (auto& known : pageResolutions_) known.clear();
    }
    const std::string& PageText() const { return page_; }
    void ReleasePage() { std::string().swap(page_); }

    void SetContentTypeOf(ContentTypeOf lookup) { contentTypeOf_ = std::move(lookup); }

    // Drops <script> elements whose src is a local path, and embeds no file for them.
    void LeaveOutScripts(bool leaveOut) { leaveOutScripts_ = leaveOut; }

    // Keeps a FoundReference for every reference met (off by default).
    void KeepFindings(bool keep) { keepFindings_ = keep; }
    const std::vector<FoundReference>& Findings() const { return findings_; }
    // The local references that name no file, as written, each once, in the
    // order met; kept whether or not findings are.
    std::vector<std::string> MissingReferences() const;

    // Runs every pass of kReferencePasses and the <style> blocks over the page,
    // after emptying both lists, then reads the style sheets found.
    void CollectAllReferences();
    void CollectReferences(std::string_view tag, std::string_view attribute, ValueKind kind = ValueKind::Url,
                           bool wholeName = false);
    // The url() and @import references of every <style> block.
    void CollectStyleBlocks();
    // True when the reference names something that exists and was recorded for rewriting.
    bool AddReference(std::size_t position, std::size_t length);
    // True when the path the reference names exists (a file or a folder).
    bool ResolveReference(std::size_t position, std::size_t length, std::string& path);
    // The charset a meta tag declares in its charset attribute or in the
    // charset parameter of a Content-Type pragma's content, in lower case.
    bool DetectCharset(std::string& charset) const;
    // The page with every recorded range replaced by "cid:" and its content id.
    std::string RewritePage() const;
    void WriteRewrittenPage(const PieceSink& sink) const;

    const ResourceList& Resources() const { return resources_; }
    const RewriteList& Rewrites() const { return rewrites_; }
    void ClearLists();
    // The pictures that only url() values of styles name, small enough to go
    // into the page and its sheets as data: URIs instead of parts (readers such
    // as Thunderbird fetch no cid: from a style): content id -> data: URI.
    const std::unordered_map<std::string, std::string>& InlinedPictures() const { return inlined_; }
    // Distinct paths looked up on disk since the lists were emptied.
    std::size_t DiskLookups() const { return onDisk_.size(); }

    // Percent escapes and HTML character references (numeric, the four of
    // markup in any case, and the Latin-1 names) decoded; escaped bytes above
    // 127 are taken as UTF-8 when they form valid UTF-8.
    static std::string DecodeReference(std::string_view text);
    // Converts UTF-8 to the locale's encoding, which is UTF-8: the text is checked
    // and copied. Returns 0, or -1 when the input is not valid UTF-8.
    static int Utf8ToAnsi(std::string_view utf8, std::string& ansi);
    // "." and ".." segments resolved and repeated "/" collapsed, as a browser
    // resolves a relative URL; a ".." above the start of a relative path stays.
    static std::string NormalizePath(std::string_view path);

private:
    // Where references of one text are looked up and recorded.
    struct Source {
        std::string_view text;
        std::string_view baseLocation;  // folder of the text, relative to the page folder or absolute
        RewriteList* rewrites;
        std::string_view name;  // for findings: empty for the page, else the sheet's location
    };
    // Where a reference leads: the file, and how much of the value the "cid:" replaces.
    struct Resolution {
        ReferenceOutcome outcome = ReferenceOutcome::Missing;
        std::string path;      // local references: the file named (native separators)
        std::string location;  // relative to the page folder, or absolute
        std::size_t rewriteLength = 0;
        std::string droppedSuffix;
    };
    // Valid until the next call.
    const Resolution& Resolve(const Source& source, std::size_t position, std::size_t length, bool keepFragment);
    // Resolve without what earlier values of the page resolved to.
    Resolution ResolveAnew(const Source& source, std::size_t position, std::size_t length, bool keepFragment);
    // What a pass records of one of its tags; returns where its search goes on.
    std::size_t CollectTag(const ReferencePass& pass, std::size_t found, std::size_t tagStart, std::size_t tagEnd);
    // Ascending positions, each kept as its distance from the one before, 7
    // bits a byte: a large page's tags take a byte or two each.
    class AscendingPositions {
    public:
        void Append(std::size_t position);
        template <typename Visit>
        void ForEach(Visit visit) const;

    private:
        std::vector<std::uint8_t> bytes_;
        std::size_t last_ = 0;
    };
    // Where the tags each pass takes start (those whose text holds the pass's
    // attribute name: the others record nothing), and the <style> blocks'
    // texts, found in one reading of the page as each pass's own search would.
    struct PageTags {
        std::vector<AscendingPositions> passes;                        // by index in kReferencePasses
        std::vector<std::pair<std::size_t, std::size_t>> styleBlocks;  // [begin, end)
    };
    PageTags FindPageTags() const;
    // A pass whose search must go on where its last tag's processing says:
    // <script> when scripts are left out (the element's end is skipped).
    bool SearchedAlone(const ReferencePass& pass) const { return leaveOutScripts_ && pass.tag == "<script"; }
    // The end of the <style> block whose tag's ">" is at tagEnd: its "</style"
    // or the page's end; npos when the tag's name goes on ("<styles>").
    static std::size_t StyleBlockEnd(std::string_view page, std::size_t found, std::size_t tagEnd);
    // Whether a tag's name ends at this place ("<use" is not "<user").
    static bool EndsTagName(std::string_view page, std::size_t at);
    bool Record(const Source& source, std::size_t position, std::size_t length, std::string_view where, bool styleSheet,
                bool keepFragment = false, bool fromStyle = false);
    // The entry of an existing file, added with a new content id when it is new.
    const ResourceEntry& EntryFor(const Resolution& resolution, std::size_t position, bool styleSheet,
                                  bool fromStyle = false);
    // Moves small pictures that only styles name from the parts into inlined_.
    void InlineStylePictures();
    // The location the value names (relative to the page folder, or absolute), normalised.
    std::optional<std::string> Locate(std::string_view value, std::string_view baseLocation,
                                      ReferenceOutcome& outcome) const;
    // The one picture of a srcset (of an <img>, else of a <picture>'s <source>),
    // as every reader shows it.
    void CollectSrcsetPicture(const Source& source, std::size_t tagStart, std::string_view inside,
                              std::string_view where, bool image);
    // A <script> element with a local src, when scripts are left out; returns where scanning goes on.
    std::size_t LeaveOutScript(const Source& source, std::size_t tagOpen, std::size_t tagStart, std::string_view inside,
                               std::size_t after);
    bool ExistsOnDisk(const std::string& path);
    void CollectCss(const Source& source, std::size_t begin, std::size_t end, std::string_view where);
    void CollectSrcset(const Source& source, std::size_t begin, std::size_t end, std::string_view where);
    // Reads every style sheet found and records its references; the sheets'
    // rewritten texts follow once every reference is known.
    struct SheetText {
        std::string path;
        std::string text;
        RewriteList rewrites;
    };
    std::vector<SheetText> ReadStyleSheets();
    void Note(const Source& source, std::size_t position, std::size_t length, std::string_view where,
              ReferenceOutcome outcome, std::string path = {}, std::string contentId = {},
              std::string droppedSuffix = {}, std::string reason = {});
    void NoteMissing(const Source& source, std::size_t position, std::size_t length);
    // A page reference that no longer stands in the message as written.
    void Replaced(std::size_t position, std::string_view reason);

    std::string hostName_;
    RandomSource random_;
    std::string pageFolder_;
    std::string page_;
    ResourceList resources_;
    RewriteList rewrites_;
    std::unordered_set<std::string> issuedContentIds_;
    std::unordered_map<std::string, bool> onDisk_;
    std::unordered_map<std::string, std::string> locations_;  // path -> location, for style sheets
    ContentTypeOf contentTypeOf_;
    std::unordered_map<std::string, std::string> inlined_;
    // What values of the page resolved to, by keepFragment: a page names the
    // same few files again and again. The views point into page_.
    std::unordered_map<std::string_view, Resolution> pageResolutions_[2];
    Resolution resolvedAnew_;
    bool keepFindings_ = false;
    bool leaveOutScripts_ = false;
    std::vector<FoundReference> findings_;
    struct MissingPlace {
        std::string value;  // as written, after the sheet's name for a sheet's reference
        bool inPage;
        std::size_t position;
    };
    std::vector<MissingPlace> missing_;
};

}  // namespace quillpost

#include "mime/resource_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using namespace std::string_literals;
using test::TempDir;

// Hands out the listed values, then counts upward from 100.
ResourceScanner::RandomSource Scripted(std::vector<int> values = {}) {
    auto state = std::make_shared<std::pair<std::vector<int>, std::size_t>>(std::move(values), 0);
    return [state] {
        auto& [list, next] = *state;
        int value = next < list.size() ? list[next] : static_cast<int>(100 + next);
        ++next;
        return value;
    };
}

// The folder with the system's separator at its end.
std::string Folder(const TempDir& dir) { return test::TextOf(dir.Path() / ""); }

// A resource path below the folder as the cases write it, with "/" between names.
std::string Below(const std::string& folder, std::string path) {
    if (path.starts_with(folder)) path.erase(0, folder.size());
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::replace(path.begin(), path.end(), separator, '/');
    return path;
}

// Each rewrite as "value in the page -> resource path below the folder", "->
// data:" for a picture written into a style, or "=> text" for a literal one.
std::vector<std::string> Describe(const ResourceScanner& scanner) {
    std::vector<std::string> lines;
    const std::string& folder = scanner.PageFolder();
    for (const RewriteEntry& rewrite : scanner.Rewrites().Entries()) {
        const std::string value = scanner.PageText().substr(rewrite.position, rewrite.length);
        if (rewrite.literal) {
            lines.push_back(value + " => " + rewrite.contentId);
            continue;
        }
        std::string path = scanner.InlinedPictures().count(rewrite.contentId) ? "data:" : "?";
        for (const ResourceEntry& resource : scanner.Resources().Entries())
            if (resource.contentId == rewrite.contentId) path = Below(folder, resource.path);
        lines.push_back(value + " -> " + path);
    }
    return lines;
}

struct PassCase {
    const char* name;
    std::string page;
    std::vector<std::string> files;  // created below the page's folder
    std::vector<std::string> expected;
    std::size_t resources;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class ReferencePasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(ReferencePasses, FindsAndResolvesLocalReferences) {
    const PassCase& c = GetParam();
    TempDir dir;
    for (const std::string& file : c.files) {
        if (file.ends_with("/")) std::filesystem::create_directories(dir.Path() / file);
        else dir.Write(file, "x");
    }
    ResourceScanner scanner("host", Scripted());
    scanner.SetPageFolder(Folder(dir));
    scanner.SetPage(c.page);
    scanner.CollectAllReferences();
    EXPECT_EQ(Describe(scanner), c.expected);
    EXPECT_EQ(scanner.Resources().Size(), c.resources);
}

const std::string kLongName = std::string(100, 'd') + "/" + std::string(100, 'd') + "/" + std::string(100, 'd') + "/" +
                              std::string(100, 'd') + "/" + std::string(115, 'f');  // the longest reference taken

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencePasses,
    ::testing::Values(
        PassCase{"CapitalsUnquoted",
                 "<P><IMG SRC=Images/Logo.GIF></P>",
                 {"Images/Logo.GIF"},
                 {"Images/Logo.GIF -> Images/Logo.GIF"},
                 1},
        PassCase{"EveryKindOfTag",
                 "<link rel=stylesheet href=\"s.css\"><script src='s.js'></script>"
                 "<body background=\"bg.gif\"><img src=a.gif><input type=image src=b.png>",
                 {"s.css", "s.js", "bg.gif", "a.gif", "b.png"},
                 {"s.css -> s.css", "s.js -> s.js", "bg.gif -> bg.gif", "a.gif -> a.gif", "b.png -> b.png"},
                 5},
        PassCase{"SameFileThriceIsOnePart",
                 "<img src=a.gif><img src=\"a.gif\"><td background=a.gif>",
                 {"a.gif"},
                 {"a.gif -> a.gif", "a.gif -> a.gif", "a.gif -> a.gif"},
                 1},
        // File names are case-sensitive: two spellings are two files.
        PassCase{"LetterCaseIsTwoFiles",
                 "<img src=logo.gif><img src=LOGO.GIF>",
                 {"logo.gif", "LOGO.GIF"},
                 {"logo.gif -> logo.gif", "LOGO.GIF -> LOGO.GIF"},
                 2},
        PassCase{"SpellingsOfOneFileAreOnePart",
                 "<img src=a.gif><img src=./a.gif><img src=\"img//../a.gif\"><img src=img/.//b.gif>",
                 {"a.gif", "img/b.gif"},
                 {"a.gif -> a.gif", "./a.gif -> a.gif", "img//../a.gif -> a.gif", "img/.//b.gif -> img/b.gif"},
                 2},
        PassCase{"MissingFileIsLeftAlone", "<img src=gone.gif><img src=a.gif>", {"a.gif"}, {"a.gif -> a.gif"}, 1},
        // A folder named "HTTP:" holding a.gif would resolve, so only the scheme check skips it.
        PassCase{"RemoteInAnyCase",
                 "<img src=HTTP://a.gif><img src=\"https://a.gif\"><img src=ftp://a.gif>",
                 {"HTTP:/a.gif", "https:/a.gif", "ftp:/a.gif"},
                 {},
                 0},
        // The picture of a real template's hero cell, in the attribute and in the shorthand.
        PassCase{"BackgroundAttributeAndStyleUrl",
                 "<td style=\"color:red; background:#222 url('bg.gif') center / cover\" background = 'bg.gif'>"
                 "<div style=background-image:url(x.png)>",
                 {"bg.gif", "x.png"},
                 {"bg.gif -> bg.gif", "bg.gif -> bg.gif", "x.png -> data:"},
                 1},
        PassCase{"StyleBlocks",
                 "<style type=text/css>body{background:URL(bg.gif)} .a{background-image:url( \"img/x.png\" )}"
                 "/* url(c.png) */ .b:after{content:\"url(c.png)\"} .c{mask:myurl(c.png)}"
                 " .d{background:url(data:image/png;base64,AA==)} .e{background:url('cid:a@b')}"
                 " .f{background:url(HTTPS://example.com/c.png)} .g{background:url(gone.png)}</style>"
                 "<p>url(c.png)</p><styles>url(c.png)</styles><STYLE>i{background:url('c.png')}</STYLE>",
                 {"bg.gif", "img/x.png", "c.png"},
                 {"bg.gif -> data:", "img/x.png -> data:", "c.png -> data:"},
                 0},
        // One picture each: an <img>'s in src, a <source>'s as its whole srcset.
        PassCase{"Srcset",
                 "<img src=a.png srcset=\"a.png 1x, img/b%20c.png 2x,http://x/y.png 3x,data:image/png;base64,AA== 4x\">"
                 "<picture><source media=\"(min-width: 600px)\" SRCSET='s1.webp 480w,s2.webp,, s3.webp 9w' sizes=50vw>"
                 "<img data-srcset=s1.webp srcset=\"s1.webp (x, y) 1x\"></picture>",
                 {"a.png", "img/b c.png", "s1.webp", "s2.webp", "s3.webp"},
                 {"a.png -> a.png",
                  "srcset=\"a.png 1x, img/b%20c.png 2x,http://x/y.png 3x,data:image/png;base64,AA== 4x\" => ",
                  "s1.webp 480w,s2.webp,, s3.webp 9w -> s2.webp", "sizes=50vw => ",
                  "srcset=\"s1.webp (x, y) 1x\" => src=\"cid:333$102@host\""},
                 3},
        PassCase{"CharacterReferences",
                 "<img src=\"a&#46;gif\"><img src=\"&#x62;.gif\"><img src=\"caf&eacute;.gif\"><img "
                 "src=\"&apos;q&apos;.gif\">",
                 {"a.gif", "b.gif", "caf\xC3\xA9.gif", "'q'.gif"},
                 {"a&#46;gif -> a.gif", "&#x62;.gif -> b.gif", "caf&eacute;.gif -> caf\xC3\xA9.gif",
                  "&apos;q&apos;.gif -> 'q'.gif"},
                 4},
        // Markup inside a comment is read as any other.
        PassCase{"CommentedOutMarkup",
                 "<!-- <img src=\"a.gif\"> --><p style=\"x\"><!-- <td background=b.gif> -->",
                 {"a.gif", "b.gif"},
                 {"a.gif -> a.gif", "b.gif -> b.gif"},
                 2},
        PassCase{"NotLocalInStyles",
                 "<p style=\"background:url(http://x/a.gif); list-style:url('cid:x@y')\">"
                 "<p style='background:url(\"data:image/gif;base64,R0lG\")'><p style=\"background:url(#frag)\">",
                 {"a.gif"},
                 {},
                 0},
        PassCase{"BlanksAroundEquals",
                 "<img src \r\n= \t\"my pic.gif\"><img src= a.gif alt=x>",
                 {"my pic.gif", "a.gif"},
                 {"my pic.gif -> my pic.gif", "a.gif -> a.gif"},
                 2},
        PassCase{"UnquotedValueEndsAtAnyBlank",
                 "<img src=a.gif\tx><img src=b.gif\r\nalt=y><img src=c.gif\fz>",
                 {"a.gif", "b.gif", "c.gif"},
                 {"a.gif -> a.gif", "b.gif -> b.gif", "c.gif -> c.gif"},
                 3},
        PassCase{
            "QuoteWithoutEndIsSkipped", "<img src=\"a.gif><img src=b.gif>", {"a.gif", "b.gif"}, {"b.gif -> b.gif"}, 1},
        PassCase{
            "TagWithoutEndStopsThePass", "<img src=a.gif><img src=b.gif", {"a.gif", "b.gif"}, {"a.gif -> a.gif"}, 1},
        PassCase{"QuotedGreaterThanEndsTheTag", "<img alt=\"x>y\" src=a.gif>", {"a.gif"}, {}, 0},
        PassCase{"WholeAttributeNames",
                 "<img data-src=\"a.gif\" src=\"b.gif\"><imgx src=c.gif><td data-background=a.gif>"
                 "<td style=\"background:red\" background=c.gif><img alt=src=a.gif>",
                 {"a.gif", "b.gif", "c.gif"},
                 {"b.gif -> b.gif", "c.gif -> c.gif", "c.gif -> c.gif"},
                 2},
        PassCase{"BackslashesAndEscapes",
                 "<img src=\"img\\a.gif\"><img src=my%20pic.gif><img src=\"a&amp;b.gif\">"
                 "<img src=\"%C3%A9t%C3%A9.gif\">",
                 {"img/a.gif", "my pic.gif", "a&b.gif", "\xC3\xA9t\xC3\xA9.gif"},
                 {"img\\a.gif -> img/a.gif", "my%20pic.gif -> my pic.gif", "a&amp;b.gif -> a&b.gif",
                  "%C3%A9t%C3%A9.gif -> \xC3\xA9t\xC3\xA9.gif"},
                 4},
        PassCase{"FolderIsRecordedEmptyValueIsNot",
                 "<img src=\"\"><img src=\"img\"><img src=\"%00a.gif\">",
                 {"img/", "a.gif"},
                 {"img -> img"},
                 1},
        PassCase{"NotFilePaths",
                 "<link href=\"mailto:a@b\"><link href=\"#top\"><img src=\"cid:x@y\">"
                 "<img src=\"file:///C|/pics/a.gif\"><img src=\"javascript:void(0)\">",
                 {},
                 {},
                 0},
        PassCase{"LongestReferenceTaken",
                 "<img src=\"" + kLongName + "\">",
                 {kLongName},
                 {kLongName + " -> " + kLongName},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourceScanner, FileUrlKeepsItsLeadingSlash) {
    TempDir dir;
    std::string file = dir.Write("a b.gif", "x");
    ResourceScanner scanner("host", Scripted());
    // file:///tmp/... on POSIX, file:///C:/Users/... on Windows.
    const std::string folder = dir.Path().generic_string();
    scanner.SetPage("<img src=\"FILE://" + std::string(folder[0] == '/' ? "" : "/") + folder + "/a%20b.gif\">");
    scanner.CollectAllReferences();
    ASSERT_EQ(scanner.Resources().Size(), 1u);
    EXPECT_EQ(scanner.Resources().Entries()[0].path, file);
}

TEST(ResourceScanner, OverlongReferenceIsLeftAlone) {
    TempDir dir;
    std::string name = std::string(100, 'd') + "/" + std::string(100, 'd') + "/" + std::string(100, 'd') + "/" +
                       std::string(100, 'd') + "/" + std::string(116, 'f');
    ASSERT_EQ(name.size(), kMaxReferenceLength + 1);
    dir.Write(name, "x");
    ResourceScanner scanner("host", Scripted());
    scanner.SetPageFolder(Folder(dir));
    std::string page = "<img src=\"" + name + "\">";
    scanner.SetPage(page);
    scanner.CollectAllReferences();
    EXPECT_TRUE(scanner.Resources().Empty());
    EXPECT_EQ(scanner.RewritePage(), page);
}

TEST(ResourceScanner, ContentIdsAndRewrittenPage) {
    TempDir dir;
    dir.Write("a.gif", "x");
    dir.Write("b.gif", "x");
    // a.gif at 9 draws 1 then 2; b.gif at 25 draws 3 then 4.
    ResourceScanner scanner("myhost", Scripted({1, 2, 3, 4}));
    scanner.SetPageFolder(Folder(dir));
    scanner.SetPage("<IMG SRC=a.gif><img src=\"b.gif\" ALT=A><img src=a.gif>\n");
    scanner.CollectAllReferences();
    EXPECT_EQ(scanner.RewritePage(),
              "<IMG SRC=cid:11$1@myhost><img src=\"cid:29$3@myhost\" ALT=A>"
              "<img src=cid:11$1@myhost>\r\n");
    ASSERT_EQ(scanner.Resources().Size(), 2u);
    EXPECT_EQ(scanner.Resources().Entries()[0].contentId, "11$1@myhost");
    EXPECT_EQ(scanner.Resources().Entries()[1].contentId, "29$3@myhost");
}

// The one reading of the page finds what each pass's own search finds, taken in
// the same order: random pages of every pass's tags, cut tags, quotes, blocks
// and letter cases give the same parts, content ids, rewrites and findings.
TEST(ResourceScanner, OneReadingFindsWhatThePassesOneAfterTheOtherFind) {
    TempDir dir;
    for (const char* name : {"a.gif", "b.png", "c.js", "d.svg", "e.css"}) dir.Write(name, "x");
    const std::vector<std::string> pieces = {
        "<img src=a.gif>",
        "<IMG SRC='b.png' srcset=\"a.gif 1x, b.png 2x\">",
        "<link rel=stylesheet href=e.css>",
        "<script src=c.js></script>",
        "<SCRIPT src='c.js'>var x = '<img src=a.gif>';</script>",
        "<td background=b.png>",
        "<p style=\"background:url(a.gif)\">",
        "<input type=image src=b.png>",
        "<picture><source srcset='b.png'></picture>",
        "<v:fill src=a.gif/>",
        "<v:imagedata src=b.png>",
        "<v:image src=a.gif>",
        "<object data=d.svg>",
        "<embed src=d.svg>",
        "<image href=b.png/>",
        "<image xlink:href=a.gif/>",
        "<use href=d.svg#i/>",
        "<use xlink:href='d.svg#j'>",
        "<user href=a.gif>",
        "<style>p { background: url(b.png) } @import 'e.css';</style>",
        "<STYLE media=x>",
        "</style>",
        "<styles src=a.gif>",
        "<img",
        "<",
        ">",
        "\"",
        "'",
        "<!-- <img src=b.png> -->",
        "text ",
        "\r\n",
        "<img alt='>' src=a.gif>",
        "<a href=x.html style=\"color:red\">",
        "<script>",
        "</script>",
    };
    unsigned state = 12345;
    const auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    for (int round = 0; round < 300; ++round) {
        std::string page;
        for (unsigned count = next(24); count > 0; --count) page += pieces[next(static_cast<unsigned>(pieces.size()))];
        for (const bool leaveOutScripts : {false, true}) {
            ResourceScanner once("h", Scripted());
            ResourceScanner passes("h", Scripted());
            for (ResourceScanner* scanner : {&once, &passes}) {
                scanner->SetPageFolder(Folder(dir));
                scanner->SetPage(page);
                scanner->KeepFindings(true);
                scanner->LeaveOutScripts(leaveOutScripts);
            }
            once.CollectAllReferences();
            passes.ClearLists();
            for (const ReferencePass& pass : kReferencePasses)
                passes.CollectReferences(pass.tag, pass.attribute, pass.kind, pass.wholeName);
            passes.CollectStyleBlocks();
            // The whole collection goes on to read the sheets, whose findings name them.
            std::vector<std::string> found, expectedFound;
            for (const FoundReference& finding : passes.Findings())
                expectedFound.push_back(finding.where + " " + finding.value + " " + finding.contentId);
            for (const FoundReference& finding : once.Findings())
                if (finding.source.empty())
                    found.push_back(finding.where + " " + finding.value + " " + finding.contentId);
            EXPECT_EQ(found, expectedFound) << page << (leaveOutScripts ? " (scripts left out)" : "");
            EXPECT_EQ(once.Rewrites().Entries(), passes.Rewrites().Entries()) << page;
        }
    }
}

TEST(ResourceScanner, RepeatedContentIdIsDrawnAgain) {
    TempDir dir;
    dir.Write("a.gif", "x");
    dir.Write("bb.gif", "x");
    // a.gif at 9: 9+21 $ 5; bb.gif at 24: 24+6 $ 5 repeats it, so it draws 7 and 6.
    ResourceScanner scanner("h", Scripted({5, 21, 5, 6, 7, 6}));
    scanner.SetPageFolder(Folder(dir));
    scanner.SetPage("<img src=a.gif><img src=bb.gif>");
    scanner.CollectAllReferences();
    ASSERT_EQ(scanner.Resources().Size(), 2u);
    EXPECT_EQ(scanner.Resources().Entries()[0].contentId, "30$5@h");
    EXPECT_EQ(scanner.Resources().Entries()[1].contentId, "30$7@h");
}

TEST(ResourceScanner, PageKeepsEverythingButTheReplacedValues) {
    TempDir dir;
    dir.Write("a.gif", "x");
    struct Case {
        std::string page, rewritten;
    } cases[] = {
        {"", ""},
        {"<p>no local <img src=http://x/a.gif> here</p>", "<p>no local <img src=http://x/a.gif> here</p>"},
        {"a\nb\r\nc\rd\r\r\n", "a\r\nb\r\nc\rd\r\r\n"},
        {"<img src=a.gif>\0<IMG src='a.gif'>\0"s, "<img src=cid:110$100@h>\0<IMG src='cid:110$100@h'>\0"s},
    };
    for (const Case& c : cases) {
        ResourceScanner scanner("h", Scripted());
        scanner.SetPageFolder(Folder(dir));
        scanner.SetPage(c.page);
        scanner.CollectAllReferences();
        EXPECT_EQ(scanner.RewritePage(), c.rewritten) << c.page;
    }
}

// A linked sheet's url() values resolve from the sheet's own folder; the sheet
// is embedded with them rewritten, and a sheet it imports likewise.
TEST(ResourceScanner, LinkedStyleSheetsAreRewritten) {
    TempDir dir;
    dir.Write("img/bg.png", "png");
    dir.Write("css/pic.gif", "gif");
    dir.Write("css/site.css",
              "body{background:url(../img/bg.png)}\n@import \"more.css\";\n"
              ".r{background:url(http://example.com/r.png)} .m{background:url(gone.png)}");
    dir.Write("css/more.css", ".p{background:url( 'pic.gif' )}@import url(site.css);");
    dir.Write("plain.css", "p{color:red}");
    dir.Write("icon.css", "p{background:url(img/bg.png)}");
    ResourceScanner scanner("h", Scripted({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    scanner.SetPageFolder(Folder(dir));
    scanner.SetPage(
        "<link rel=\"Alternate StyleSheet\" href=\"css/./site.css\"><link href=plain.css rel=stylesheet>"
        "<link rel=icon href=icon.css><img src=img/bg.png>");
    scanner.CollectAllReferences();

    std::vector<std::string> paths;
    for (const ResourceEntry& entry : scanner.Resources().Entries()) paths.push_back(Below(Folder(dir), entry.path));
    // pic.gif, which only a sheet's url() names, goes into the sheet as a data: URI.
    EXPECT_EQ(paths, (std::vector<std::string>{"css/site.css", "plain.css", "icon.css", "img/bg.png", "css/more.css"}));
    const auto& entries = scanner.Resources().Entries();
    const std::string bg = entries[3].contentId, more = entries[4].contentId;
    ASSERT_TRUE(entries[0].rewrittenText);
    EXPECT_EQ(*entries[0].rewrittenText,
              "body{background:url(cid:" + bg + ")}\n@import \"cid:" + more +
                  "\";\n"
                  ".r{background:url(http://example.com/r.png)} .m{background:url(gone.png)}");
    ASSERT_TRUE(entries[4].rewrittenText);
    EXPECT_EQ(*entries[4].rewrittenText,
              ".p{background:url( 'data:application/octet-stream;base64,Z2lm' )}@import url(cid:" +
                  entries[0].contentId + ");");
    EXPECT_FALSE(entries[1].rewrittenText);  // nothing local in it: embedded as it is
    EXPECT_FALSE(entries[2].rewrittenText);  // not a style sheet link
}

// Each distinct path is looked up on disk once, however often it is referenced.
TEST(ResourceScanner, OneDiskLookupPerDistinctPath) {
    TempDir dir;
    std::string page;
    for (int i = 0; i < 50; ++i) dir.Write("f" + std::to_string(i) + ".gif", "x");
    for (int i = 0; i < 10000; ++i) page += "<img src=\"f" + std::to_string(i % 60) + ".gif\">";
    ResourceScanner scanner("h", Scripted());
    scanner.SetPageFolder(Folder(dir));
    scanner.SetPage(page);
    scanner.CollectAllReferences();
    EXPECT_EQ(scanner.Resources().Size(), 50u);
    EXPECT_EQ(scanner.Rewrites().Size(), 10000u - 166u * 10);  // f50..f59 are missing
    EXPECT_EQ(scanner.DiskLookups(), 60u);
}

TEST(ResourceScanner, NormalizePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.gif", "a.gif"},
        {"./a.gif", "a.gif"},
        {"img//a.gif", "img/a.gif"},
        {"img/../a.gif", "a.gif"},
        {"../a.gif", "../a.gif"},
        {"a/../../b/./c", "../b/c"},
        {"/x/../../a.gif", "/a.gif"},
        {"//x///y", "/x/y"},
        {"img/", "img/"},
        {".", "."},
        {"img/..", "."},
        {"css/../img/./", "img/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ResourceScanner::NormalizePath(in), out) << in;
}

TEST(RewriteList, KeepsAscendingDisjointRanges) {
    RewriteList list;
    EXPECT_TRUE(list.Insert({"b", 20, 5}));
    EXPECT_TRUE(list.Insert({"a", 10, 5}));   // front
    EXPECT_TRUE(list.Insert({"d", 40, 5}));   // end
    EXPECT_TRUE(list.Insert({"c", 30, 10}));  // between, touching its neighbours
    EXPECT_FALSE(list.Insert({"x", 20, 1}));  // position taken
    EXPECT_FALSE(list.Insert({"x", 24, 2}));  // inside an earlier range
    EXPECT_FALSE(list.Insert({"x", 5, 6}));   // runs into a later range
    std::vector<RewriteEntry> expected = {{"a", 10, 5}, {"b", 20, 5}, {"c", 30, 10}, {"d", 40, 5}};
    EXPECT_EQ(list.Entries(), expected);
}

TEST(ResourceScanner, DecodeReference) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"my%20pic.gif", "my pic.gif"},
        {"%41%4a%4A%2F", "AJJ/"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"a&amp;b&QUOT;&Lt;&gT;", "a&b\"<>"},
        {"&amp&nbsp;&", "&amp\xC2\xA0&"},
        {"&#233;&#xE9;&#XE9&#0;&#x110000;&#xD800;&#150;&#;&#x;&yuml;&Yuml;",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x80\x93&#;&#x;\xC3\xBF&Yuml;"},
        {"&amp;amp;", "&amp;"},
        {"%C3%A9", "\xC3\xA9"},
        {"%E9t%E9", "\xE9t\xE9"},  // not UTF-8: the bytes stay as decoded
        {"%00", std::string(1, '\0')},
        {"\xE9.gif", "\xE9.gif"},  // unescaped high bytes are not converted
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceScanner::DecodeReference(c.in), c.out) << c.in;
}

TEST(ResourceScanner, Utf8ToAnsiAcceptsOnlyValidUtf8) {
    const std::string valid[] = {
        "", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"};
    for (const std::string& in : valid) {
        std::string out = "old";
        EXPECT_EQ(ResourceScanner::Utf8ToAnsi(in, out), 0) << in;
        EXPECT_EQ(out, in);
    }
    const std::string invalid[] = {"\x80",
                                   "\xC0\xAF",
                                   "\xC1\xBF",
                                   "\xE0\x80\xAF",
                                   "\xED\xA0\x80",
                                   "\xF0\x8F\xBF\xBF",
                                   "\xF4\x90\x80\x80",
                                   "\xF5\x80\x80\x80",
                                   "a\xE2\x82",
                                   "\xC3",
                                   "\xC3 ",
                                   "\xFF"};
    for (const std::string& in : invalid) {
        std::string out;
        EXPECT_EQ(ResourceScanner::Utf8ToAnsi(in, out), -1) << in;
    }
}

TEST(ResourceScanner, DetectCharset) {
    const std::string long63(63, 'c');
    struct Case {
        std::string page;
        std::string charset;  // empty: none found
    } cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", "utf-8"},
        {"<META CONTENT='text/html; CHARSET = KOI8-R' HTTP-EQUIV='content-type'>", "koi8-r"},
        {"<meta http-equiv=Content-Type content=text/html;charset=windows-1252 />", "windows-1252"},
        {"<meta name=x content=y><meta http-equiv=content-type content=\"text/html; charset=big5\">", "big5"},
        {"<meta http-equiv=content-type content=\"text/html\"><meta http-equiv=content-type "
         "content=\"charset=euc-jp\">",
         "euc-jp"},
        {"<meta http-equiv=content-type content=\"charset=" + long63 + "\">", long63},
        {"<meta http-equiv=content-type content=\"charset=utf-8\r\nX-Bad: 1\">", "utf-8"},
        {"<meta charset=\"UTF-8\">", "utf-8"},
        {"<meta charset=utf-8/><meta http-equiv=content-type content=\"charset=big5\">", "utf-8"},
        {"<meta charset='koi8-r' name=x>", "koi8-r"},
        {"<meta charset=\"a\\\"b\"><meta charset=\"\">", ""},
        {"<meta name=\"description\" content=\"fast pages, charset=latin1 tips\"><meta charset=\"utf-8\">", "utf-8"},
        {"<meta name=\"x\" content=\"text/html; charset=big5\">", ""},
        {"<meta http-equiv=\"content-type\" content=\"text/html; charset='KOI8-R'\">", "koi8-r"},
        {"<meta http-equiv=content-type content=\"text/html;charset=utf-8;x=y\">", "utf-8"},
        {"<meta data-charset=big5 http-equiv=x-ua content=\"charset=big5\"><meta charset = ' gbk '>", "gbk"},
        {"<meta\thttp-equiv=content-type content=\"text/html; charset=utf-8\">", ""},
        {"<meta http-equiv=content-type content=\"charset=" + long63 + "c\">", ""},
        {"<meta http-equiv=content-type content='charset=a\"b'>", ""},
        {"<meta http-equiv=content-type content=\"text/html; charset=\">", ""},
        {"<meta http-equiv=content-type content=\"text/html; charset=utf-8", ""},
        {"<meta http-equiv=content-type content=\"text/html; charset=utf-8>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        ResourceScanner scanner("h", Scripted());
        scanner.SetPage(c.page);
        std::string charset;
        EXPECT_EQ(scanner.DetectCharset(charset), !c.charset.empty()) << c.page;
        EXPECT_EQ(charset, c.charset) << c.page;
    }
}

}  // namespace
}  // namespace quillpost

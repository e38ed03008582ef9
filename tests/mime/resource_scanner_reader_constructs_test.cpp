// The constructs of real templates that readers treat differently: Outlook's
// VML, SVG and embedded objects, query strings and fragments, srcset, scripts
// and drive paths; and what must stay as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mime/resource_scanner.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::TempDir;

struct ConstructCase {
    const char* name;
    std::string page;
    std::vector<std::string> files;     // created below the page's folder
    std::string rewritten;              // "cid:<path>" for the content id of the file at path
    std::vector<std::string> embedded;  // the parts, by path below the folder
    bool leaveOutScripts = false;
};

void PrintTo(const ConstructCase& c, std::ostream* out) { *out << c.name; }

std::string BelowFolder(const std::string& folder, std::string path) {
    if (path.starts_with(folder)) path.erase(0, folder.size());
    std::replace(path.begin(), path.end(), static_cast<char>(std::filesystem::path::preferred_separator), '/');
    return path;
}

class ReaderConstructs : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(ReaderConstructs, BecomeTheirParts) {
    const ConstructCase& c = GetParam();
    TempDir dir;
    for (const std::string& file : c.files) dir.Write(file, file);
    const std::string folder = test::TextOf(dir.Path() / "");
    ResourceScanner scanner("h", [n = 100]() mutable { return n++; });
    scanner.SetPageFolder(folder);
    scanner.LeaveOutScripts(c.leaveOutScripts);
    scanner.SetPage(c.page);
    scanner.CollectAllReferences();

    std::string rewritten = scanner.RewritePage();
    std::vector<std::string> embedded;
    for (const ResourceEntry& entry : scanner.Resources().Entries()) {
        const std::string path = BelowFolder(folder, entry.path);
        embedded.push_back(path);
        const std::string cid = "cid:" + entry.contentId;
        for (std::size_t at = rewritten.find(cid); at != std::string::npos; at = rewritten.find(cid, at))
            rewritten.replace(at, cid.size(), "cid:<" + path + ">");
    }
    EXPECT_EQ(rewritten, c.rewritten);
    EXPECT_EQ(embedded, c.embedded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderConstructs,
    ::testing::Values(
        // Outlook's background and button code, inside its conditional comment.
        ConstructCase{"OutlookVml",
                      "<!--[if mso]><v:rect fillcolor=\"#fff\" stroked=\"f\"><v:fill type=\"frame\" src=\"bg.png\" "
                      "color=\"#000\" /></v:rect><v:image src=\"hero.jpg\" style=\"width:600px\"/>"
                      "<v:imagedata src='img/a.gif' o:title=\"\"/><v:roundrect href=\"http://example.com/\" "
                      "fillcolor=\"#f00\" background=\"btn.png\"></v:roundrect><![endif]-->",
                      {"bg.png", "hero.jpg", "img/a.gif", "btn.png"},
                      "<!--[if mso]><v:rect fillcolor=\"#fff\" stroked=\"f\"><v:fill type=\"frame\" "
                      "src=\"cid:<bg.png>\" color=\"#000\" /></v:rect><v:image src=\"cid:<hero.jpg>\" "
                      "style=\"width:600px\"/><v:imagedata src='cid:<img/a.gif>' o:title=\"\"/><v:roundrect "
                      "href=\"http://example.com/\" fillcolor=\"#f00\" background=\"cid:<btn.png>\"></v:roundrect>"
                      "<![endif]-->",
                      {"btn.png", "bg.png", "hero.jpg", "img/a.gif"}},
        // Whole tag names: <v:imagedata> is not a <v:image>, nor <user> a <use>.
        ConstructCase{"WholeTagNames",
                      "<v:fillx src=a.gif><v:images src=a.gif><v:imagedata2 src=a.gif><user href=a.gif>"
                      "<objects data=a.gif><embedded src=a.gif><imagery href=a.gif>",
                      {"a.gif"},
                      "<v:fillx src=a.gif><v:images src=a.gif><v:imagedata2 src=a.gif><user href=a.gif>"
                      "<objects data=a.gif><embedded src=a.gif><imagery href=a.gif>",
                      {}},
        // The fragment of <use> names the symbol, so it stays after the content id.
        ConstructCase{"SvgAndObjects",
                      "<object data=\"doc.svg\" type=\"image/svg+xml\"></object><embed src=\"anim.svg\">"
                      "<svg><image href=\"p.png\"/><image xlink:href=\"q.png\"/><use href=\"icons.svg#star\"/>"
                      "<use xlink:href=\"#local\"/></svg>",
                      {"doc.svg", "anim.svg", "p.png", "q.png", "icons.svg"},
                      "<object data=\"cid:<doc.svg>\" type=\"image/svg+xml\"></object><embed src=\"cid:<anim.svg>\">"
                      "<svg><image href=\"cid:<p.png>\"/><image xlink:href=\"cid:<q.png>\"/>"
                      "<use href=\"cid:<icons.svg>#star\"/><use xlink:href=\"#local\"/></svg>",
                      {"doc.svg", "anim.svg", "p.png", "q.png", "icons.svg"}},
        ConstructCase{"QueryStringsAndFragments",
                      "<img src=\"logo.png?v=2\"><link rel=stylesheet href=\"style.css?v=3\"><img src=\"hero.jpg#top\">"
                      "<img src=\"a.png?x=1#y\"><img src=\"gone.png?v=1\"><img src=\"logo.png%3Fv=2\">",
                      {"logo.png", "style.css", "hero.jpg", "a.png"},
                      "<img src=\"cid:<logo.png>\"><link rel=stylesheet href=\"cid:<style.css>\">"
                      "<img src=\"cid:<hero.jpg>\"><img src=\"cid:<a.png>\"><img src=\"gone.png?v=1\">"
                      "<img src=\"logo.png%3Fv=2\">",
                      {"style.css", "logo.png", "hero.jpg", "a.png"}},
        // Inline data, remote URLs and values that name no file stay as they are.
        ConstructCase{"Untouched",
                      "<img src=\"data:image/gif;base64,R0lG\"><img src=\"https://example.com/a.png?v=1\">"
                      "<img src=\"gone.png\"><img src=\"?v=1\"><img src=\"#x\"><v:fill src=\"http://x/y.png\"/>"
                      "<object data=\"cid:a@b\"></object><img srcset=\"http://x/a.png 1x, gone.png 2x\">",
                      {"a.png"},
                      "<img src=\"data:image/gif;base64,R0lG\"><img src=\"https://example.com/a.png?v=1\">"
                      "<img src=\"gone.png\"><img src=\"?v=1\"><img src=\"#x\"><v:fill src=\"http://x/y.png\"/>"
                      "<object data=\"cid:a@b\"></object><img srcset=\"http://x/a.png 1x, gone.png 2x\">",
                      {}},
        // An <img> keeps src alone: the page's own src when it names a file, else
        // the 1x candidate, the least density above 1x, or the widest.
        ConstructCase{"SrcsetGivesOneSrc",
                      "<img srcset=\"a.png 1x, b.png 2x\" sizes=\"50vw\" alt=x>"
                      "<img src=\"gone.png\" srcset=\"b.png 2x, c.png 1.5x, d.png 0.5x\">"
                      "<img srcset=\"s.png 300w, l.png 900w\" sizes=\"100vw\">"
                      "<img src=a.png srcset=\"b.png 2x\">"
                      "<img srcset=\"http://x/big.png 2x, c.png\">",
                      {"a.png", "b.png", "c.png", "d.png", "s.png", "l.png"},
                      "<img src=\"cid:<a.png>\"  alt=x>"
                      "<img src=\"cid:<c.png>\" >"
                      "<img src=\"cid:<l.png>\" >"
                      "<img src=cid:<a.png> >"
                      "<img src=\"cid:<c.png>\">",
                      {"a.png", "c.png", "l.png"}},
        ConstructCase{"ScriptsLeftOut",
                      "<script src=\"app.js\"></script><script>var a;</script><SCRIPT SRC='lib/x.js' defer>x</SCRIPT>"
                      "<script src=\"https://cdn.example/x.js\"></script><script src=gone.js></script><p>",
                      {"app.js", "lib/x.js"},
                      "<script>var a;</script><script src=\"https://cdn.example/x.js\"></script><p>",
                      {},
                      true},
        ConstructCase{"ScriptsKeptByDefault",
                      "<script src=\"app.js\"></script>",
                      {"app.js"},
                      "<script src=\"cid:<app.js>\"></script>",
                      {"app.js"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A drive letter is no URL scheme: on Windows "C:/..." is a path on that drive;
// elsewhere "c:a.gif" is a file name like any other.
TEST(ResourceScanner, DrivePathsAreFiles) {
    TempDir dir;
    dir.Write("a.gif", "GIF");
    std::string folder = test::TextOf(dir.Path() / "");
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::string page = "<img src=\"" + folder + "a.gif\">";
    std::size_t expected = 1;
    if (std::filesystem::path::preferred_separator == '/') {
        dir.Write("c:a.gif", "GIF");
        page += "<img src=\"c:a.gif\">";
        ++expected;
    } else {
        EXPECT_TRUE(folder.size() > 2 && folder[1] == ':') << folder;
    }
    ResourceScanner scanner("h", [n = 100]() mutable { return n++; });
    scanner.SetPageFolder(test::TextOf(dir.Path() / ""));
    scanner.SetPage(page);
    scanner.CollectAllReferences();
    EXPECT_EQ(scanner.Resources().Size(), expected) << page;
    EXPECT_EQ(scanner.Rewrites().Size(), expected) << page;
}

// What compose warns about: each local reference that names no file, once, as
// written; a sheet's with the sheet's name; none that the message no longer holds.
TEST(ResourceScanner, MissingReferences) {
    TempDir dir;
    dir.Write("s.css", "p{background:url(nope.png)} q{background:url(nope.png)}");
    dir.Write("a.png", "PNG");
    ResourceScanner scanner("h", [n = 100]() mutable { return n++; });
    scanner.SetPageFolder(test::TextOf(dir.Path() / ""));
    scanner.SetPage(
        "<img src=gone.png><td background=gone.png><link rel=stylesheet href=s.css>"
        "<img src=\"old.png\" srcset=\"a.png 1x\"><img src=http://x/y.png><img src=#top>");
    scanner.CollectAllReferences();
    EXPECT_EQ(scanner.MissingReferences(), (std::vector<std::string>{"gone.png", "s.css: nope.png"}));
}

}  // namespace
}  // namespace quillpost

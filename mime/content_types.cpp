/*
 * Resolves a file extension to a MIME type by asking up to three places in a fixed order and
 * stopping at the first hit: a system source, the constant table here, then a second system
 * source. The sources are shared pointers held by the lookup object, and a null one is skipped.
 * They are asked with a leading dot on the extension, while the table is searched without one, so
 * both paths first bring the extension to their own form. A miss comes back as an empty optional,
 * which leaves the default to the caller.
 */
#include "mime/content_types.h"

#include <array>
#include <utility>

#include "platform/content_type_sources.h"

namespace quillpost {
namespace {

// A content type followed by its extensions, all lower case; where two rows
// list the same extension, the earlier row wins.
constexpr std::array<std::string_view, 238> kBuiltinContentTypes = {
    "image/gif gif",
    "image/ief ief",
    "image/jpeg jpeg jpg jpe",
    "image/pcx pcx",
    "image/png png",
    "image/svg+xml svg svgz",
    "image/tiff tiff tif",
    "image/vnd.djvu djvu djv",
    "image/vnd.wap.wbmp wbmp",
    "image/x-cmu-raster ras",
    "image/x-coreldraw cdr",
    "image/x-coreldrawpattern pat",
    "image/x-coreldrawtemplate cdt",
    "image/x-corelphotopaint cpt",
    "image/x-icon ico",
    "image/x-jg art",
    "image/x-jng jng",
    "image/x-ms-bmp bmp",
    "image/x-photoshop psd",
    "image/x-portable-anymap pnm",
    "image/x-portable-bitmap pbm",
    "image/x-portable-graymap pgm",
    "image/x-portable-pixmap ppm",
    "image/x-rgb rgb",
    "image/x-xbitmap xbm",
    "image/x-xpixmap xpm",
    "image/x-xwindowdump xwd",
    "model/iges igs iges",
    "model/mesh msh mesh silo",
    "model/vrml wrl vrml",
    "text/calendar ics icz",
    "text/comma-separated-values csv",
    "text/css css",
    "text/h323 323",
    "text/html htm html shtml",
    "text/iuls uls",
    "text/mathml mml",
    "text/plain asc txt text diff pot",
    "text/richtext rtx",
    "text/rtf rtf",
    "text/scriptlet sct wsc",
    "text/texmacs tm ts",
    "text/tab-separated-values tsv",
    "text/vnd.sun.j2me.app-descriptor jad",
    "text/vnd.wap.wml wml",
    "text/vnd.wap.wmlscript wmls",
    "text/x-c++hdr h++ hpp hxx hh",
    "text/x-c++src c++ cpp cxx cc",
    "text/x-chdr h",
    "text/x-csh csh",
    "text/x-csrc c",
    "text/x-java java",
    "text/x-moc moc",
    "text/x-pascal p pas",
    "text/x-pcs-gcd gcd",
    "text/x-perl pl pm",
    "text/x-python py",
    "text/x-setext etx",
    "text/x-sh sh",
    "text/x-tcl tcl tk",
    "text/x-tex tex ltx sty cls",
    "text/x-vcalendar vcs",
    "text/x-vcard vcf",
    "audio/basic au snd",
    "audio/midi mid midi kar",
    "audio/mpeg mpga mpega mp2 mp3 m4a",
    "audio/mpegurl m3u",
    "audio/prs.sid sid",
    "audio/x-aiff aif aiff aifc",
    "audio/x-gsm gsm",
    "audio/x-mpegurl m3u",
    "audio/x-ms-wma wma",
    "audio/x-ms-wax wax",
    "audio/x-pn-realaudio ra rm ram",
    "audio/x-realaudio ra",
    "audio/x-scpls pls",
    "audio/x-sd2 sd2",
    "audio/x-wav wav",
    "application/andrew-inset ez",
    "application/cu-seeme csm cu",
    "application/dsptype tsp",
    "application/futuresplash spl",
    "application/hta hta",
    "application/mac-compactpro cpt",
    "application/mac-binhex40 hqx",
    "application/mathematica nb",
    "application/msaccess mdb",
    "application/msword doc dot",
    "application/octet-stream bin",
    "application/oda oda",
    "application/ogg ogg",
    "application/pics-rules prf",
    "application/pgp-keys key",
    "application/pdf pdf",
    "application/pgp-signature pgp",
    "application/postscript ps ai eps",
    "application/rar rar",
    "application/rdf+xml rdf",
    "application/rss+xml rss",
    "application/rtf rtf",
    "application/smil smi smil",
    "application/wordperfect5.1 wp5",
    "application/xhtml+xml xht xhtml",
    "application/xml xml xsl",
    "application/zip zip",
    "application/vnd.cinderella cdy",
    "application/vnd.mozilla.xul+xml xul",
    "application/vnd.ms-excel xls xlb xlt",
    "application/vnd.ms-pki.seccat cat",
    "application/vnd.ms-pki.stl stl",
    "application/vnd.ms-powerpoint ppt pps",
    "application/vnd.smaf mmf",
    "application/vnd.stardivision.calc sdc",
    "application/vnd.stardivision.draw sda",
    "application/vnd.stardivision.impress sdd sdp",
    "application/vnd.stardivision.math smf",
    "application/vnd.stardivision.writer sdw vor",
    "application/vnd.stardivision.writer-global sgl",
    "application/vnd.sun.xml.calc sxc",
    "application/vnd.sun.xml.calc.template stc",
    "application/vnd.sun.xml.draw sxd",
    "application/vnd.sun.xml.draw.template std",
    "application/vnd.sun.xml.impress sxi",
    "application/vnd.sun.xml.impress.template sti",
    "application/vnd.sun.xml.math sxm",
    "application/vnd.sun.xml.writer sxw",
    "application/vnd.sun.xml.writer.global sxg",
    "application/vnd.sun.xml.writer.template stw",
    "application/vnd.symbian.install sis",
    "application/vnd.visio vsd",
    "application/vnd.wap.wbxml wbxml",
    "application/vnd.wap.wmlc wmlc",
    "application/vnd.wap.wmlscriptc wmlsc",
    "application/x-123 wk",
    "application/x-apple-diskimage dmg",
    "application/x-bcpio bcpio",
    "application/x-bittorrent torrent",
    "application/x-cdf cdf",
    "application/x-cdlink vcd",
    "application/x-chess-pgn pgn",
    "application/x-chm chm",
    "application/x-cpio cpio",
    "application/x-csh csh",
    "application/x-debian-package deb",
    "application/x-director dcr dir dxr",
    "application/x-doom wad",
    "application/x-dms dms",
    "application/x-dvi dvi",
    "application/x-flac flac",
    "application/x-font pfa pfb gsf pcf pcf.z",
    "application/x-futuresplash spl",
    "application/x-gnumeric gnumeric",
    "application/x-go-sgf sgf",
    "application/x-graphing-calculator gcf",
    "application/x-gtar gtar tgz taz",
    "application/x-hdf hdf",
    "application/x-httpd-php phtml pht php",
    "application/x-httpd-php-source phps",
    "application/x-httpd-php3 php3",
    "application/x-httpd-php3-preprocessed php3p",
    "application/x-httpd-php4 php4",
    "application/x-ica ica",
    "application/x-internet-signup ins isp",
    "application/x-iphone iii",
    "application/x-java-archive jar",
    "application/x-java-jnlp-file jnlp",
    "application/x-java-serialized-object ser",
    "application/x-java-vm class",
    "application/x-javascript js",
    "application/x-kchart chrt",
    "application/x-killustrator kil",
    "application/x-kpresenter kpr kpt",
    "application/x-koan skp skd skt skm",
    "application/x-kspread ksp",
    "application/x-kword kwd kwt",
    "application/x-latex latex",
    "application/x-lha lha",
    "application/x-lzh lzh",
    "application/x-lzx lzx",
    "application/x-maker frm maker frame fm fb book fbdoc",
    "application/x-mif mif",
    "application/x-ms-wmz wmz",
    "application/x-ms-wmd wmd",
    "application/x-msdos-program com exe bat dll",
    "application/x-msi msi",
    "application/x-netcdf nc",
    "application/x-ns-proxy-autoconfig pac",
    "application/x-nwc nwc",
    "application/x-object o",
    "application/x-oz-application oza",
    "application/x-pkcs7-certreqresp p7r",
    "application/x-pkcs7-crl crl",
    "application/x-python-code pyc pyo",
    "application/x-quicktimeplayer qtl",
    "application/x-redhat-package-manager rpm",
    "application/x-shar shar",
    "application/x-shockwave-flash swf swfl",
    "application/x-sh sh",
    "application/x-stuffit sit",
    "application/x-sv4cpio sv4cpio",
    "application/x-sv4crc sv4crc",
    "application/x-tar tar",
    "application/x-tcl tcl",
    "application/x-tex-gf gf",
    "application/x-tex-pk pk",
    "application/x-texinfo texinfo texi",
    "application/x-trash bak old sik",
    "application/x-troff t tr roff",
    "application/x-troff-man man",
    "application/x-troff-me me",
    "application/x-troff-ms ms",
    "application/x-ustar ustar",
    "application/x-wais-source src",
    "application/x-wingz wz",
    "application/x-x509-ca-cert crt",
    "application/x-xcf xcf",
    "application/x-xfig fig",
    "chemical/x-pdb pdb",
    "chemical/x-xyz xyz",
    "video/dl dl",
    "video/fli fli",
    "video/gl gl",
    "video/mpeg mpeg mpg mpe",
    "video/mp4 mp4",
    "video/quicktime qt mov",
    "video/vnd.mpegurl mxu",
    "video/x-dv dif dv",
    "video/x-la-asf lsf lsx",
    "video/x-mng mng",
    "video/x-ms-asf asf asx",
    "video/x-ms-wm wm",
    "video/x-ms-wmv wmv",
    "video/x-ms-wmx wmx",
    "video/x-ms-wvx wvx",
    "video/x-msvideo avi",
    "video/x-sgi-movie movie",
    "x-conference/x-cooltalk ice",
    "x-world/x-vrml vrm vrml wrl",
};

// Upper bound for the word counter in LookupBuiltinContentType. Word 0 is the type itself, so up
// to eight extensions of a row are compared. The longest row, application/x-maker, has seven (frm
// to fbdoc). A ninth extension in a row would compile, but it would not be found until this number
// is raised.
constexpr size_t kMaxWordsPerRow = 9;

// Gives the form in which the ContentTypeSource objects are asked: "png" and ".png" both become
// ".png". Letter case stays as it came, so "PNG" is passed on as ".PNG". An empty extension would
// turn into a lone dot, which is why both callers return early on one.
std::string DottedExtension(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') return std::string(extension);
    return std::string(".").append(extension);
}

}  // namespace

// The span views a constant array of literals, so it stays valid for the whole run and the caller
// owns nothing. Row order carries meaning: "csh" stands under text/x-csh and again further down
// under application/x-csh, and the first is the one a lookup returns.
std::span<const std::string_view> BuiltinContentTypes() { return kBuiltinContentTypes; }

// Scans the rows from the top and compares whole words, so "c" finds text/x-csrc and not the
// earlier row that holds "cc" and "cpp". An empty extension or a lone dot matches nothing, because
// single blanks separate the words of a row and none of them is empty.
std::optional<std::string> LookupBuiltinContentType(std::string_view extension) {
    // One dot comes off and no more: ".pcf.z" becomes "pcf.z", a word of the application/x-font
    // row, while "..gif" keeps a dot and misses.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    std::string lowered(extension);
    // Lowering by ASCII range does not depend on the process locale; other bytes stay as they are.
    // The comparison below is exact, so an extension added to the table in upper case would not be
    // found.
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (std::string_view row : kBuiltinContentTypes) {
        const size_t typeEnd = row.find(' ');
        const std::string_view type = row.substr(0, typeEnd);
        // For a row without a blank typeEnd is npos, and npos + 1 wraps to 0, which would make the
        // type itself count as an extension. The empty rest skips such a row instead.
        std::string_view rest = typeEnd == std::string_view::npos ? std::string_view{} : row.substr(typeEnd + 1);
        for (size_t words = 1; words < kMaxWordsPerRow && !rest.empty(); ++words) {
            // For "image/tiff tiff tif" rest starts as "tiff tif". The first turn has end 4 and
            // compares "tiff"; the second finds no blank, so substr takes the remaining "tif",
            // after which rest becomes empty and ends the loop.
            const size_t end = rest.find(' ');
            if (rest.substr(0, end) == lowered) return std::string(type);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    return std::nullopt;
}

// A null pointer is stored as it is and tested at each use. The lookup shares ownership, so a
// source lives at least as long as the lookups that hold it.
ContentTypeLookup::ContentTypeLookup(std::shared_ptr<const ContentTypeSource> systemTypes,
                                     std::shared_ptr<const ContentTypeSource> mimeDatabase)
    : systemTypes_(std::move(systemTypes)), mimeDatabase_(std::move(mimeDatabase)) {}

// The local static is built on the first call, and the language makes concurrent first calls wait
// for that one construction. Later calls return the same object, so the reference can be kept
// until static objects are destroyed at exit.
const ContentTypeLookup& ContentTypeLookup::Installed() {
    static const ContentTypeLookup installed(SystemContentTypes(), SystemMimeDatabase());
    return installed;
}

// The order decides which answer wins: the first source overrides the table, and the table
// overrides the database. For "PNG" the first source is asked for ".PNG"; if it has nothing, the
// table lowers the letters and gives "image/png", and the database is not asked.
std::optional<std::string> ContentTypeLookup::LookupContentType(std::string_view extension) const {
    if (extension.empty()) return std::nullopt;
    if (systemTypes_) {
        if (auto type = systemTypes_->Find(DottedExtension(extension))) return type;
    }
    if (auto type = LookupBuiltinContentType(extension)) return type;
    return LookupMimeDatabase(extension);
}

// Serves as the last step of LookupContentType and can also be called alone, so it makes its own
// test for an empty extension. A null database gives the same empty result as one without an
// entry; the caller cannot tell the two apart.
std::optional<std::string> ContentTypeLookup::LookupMimeDatabase(std::string_view extension) const {
    if (!mimeDatabase_ || extension.empty()) return std::nullopt;
    return mimeDatabase_->Find(DottedExtension(extension));
}

}  // namespace quillpost

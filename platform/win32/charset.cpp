#include "platform/charset.h"

#include <windows.h>

#include <cctype>
#include <utility>

#include "platform/win32/wide.h"

namespace quillpost {
namespace {

// Character set names as pages declare them, and the system's code pages for them.
constexpr std::pair<std::string_view, UINT> kCodePages[] = {
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},       {"us-ascii", 20127},
    {"ascii", 20127},       {"iso-8859-1", 28591},   {"latin1", 28591},
    {"iso-8859-2", 28592},  {"iso-8859-3", 28593},   {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},   {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},  {"iso-8859-9", 28599},   {"iso-8859-13", 28603},
    {"iso-8859-15", 28605}, {"windows-1250", 1250},  {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253},  {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256},  {"windows-1257", 1257},
    {"windows-1258", 1258}, {"koi8-r", 20866},       {"koi8-u", 21866},
    {"shift_jis", 932},     {"shift-jis", 932},      {"sjis", 932},
    {"euc-jp", 20932},      {"iso-2022-jp", 50220},  {"gb2312", 936},
    {"gbk", 936},           {"gb18030", 54936},      {"big5", 950},
    {"euc-kr", 51949},      {"ks_c_5601-1987", 949}, {"utf-16le", 1200},
    {"utf-16be", 1201},
};

// The whole name must match after lowering, with no trimming of blanks or quotes. 0 means unknown
// and has to be caught before the conversion call, where it would select the system's default code
// page. The cast matters because tolower is undefined for negative values.
UINT CodePageOf(std::string_view charset) {
    std::string name;
    for (char c : charset) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [known, page] : kCodePages) {
        if (known == name) return page;
    }
    return 0;
}

}  // namespace

std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset) {
    const UINT codePage = CodePageOf(charset);
    if (codePage == 0) return std::nullopt;
    // MultiByteToWideChar fails on a length of 0, so an empty input would otherwise look like a
    // bad one. An unknown set still gives nullopt, since that is tested first.
    if (bytes.empty()) return std::string();
    // The conversion call does not accept the UTF-16 code pages, so the units are put together by
    // hand.
    if (codePage == 1200 || codePage == 1201) {
        // An odd count means the last unit is cut.
        if (bytes.size() % 2 != 0) return std::nullopt;
        std::wstring wide(bytes.size() / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[2 * i]);
            const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
            // The byte pair 41 00 under 1200, or 00 41 under 1201, gives 0x0041, the letter A.
            wide[i] = static_cast<wchar_t>(codePage == 1200 ? (second << 8) | first : (first << 8) | second);
        }
        return Narrow(wide);
    }
    // Invalid bytes fail the conversion where the code page can tell them.
    const DWORD strict = codePage == 50220 || codePage == 54936 ? 0 : MB_ERR_INVALID_CHARS;
    // Code page 50220 accepts no flags, and passing MB_ERR_INVALID_CHARS would make the call fail
    // for every input. As the length is given explicitly, the size counts no terminating zero.
    const int size = MultiByteToWideChar(codePage, strict, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    // Flags and length must equal those of the measuring call, or size may not fit the result.
    MultiByteToWideChar(codePage, strict, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return Narrow(wide);
}

std::string ConvertToUtf8Replacing(std::string_view bytes, const std::string& charset) {
    if (bytes.empty()) return std::string();
    UINT codePage = CodePageOf(charset);
    // Unknown names and the UTF-16 pages, which the call below cannot take, are read as
    // Windows-1252, where byte E9 becomes U+00E9.
    if (codePage == 0 || codePage == 1200 || codePage == 1201) codePage = 1252;
    // Without MB_ERR_INVALID_CHARS the system puts U+FFFD for what the set lacks.
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // When the conversion fails, the input comes back unchanged, so the result is then not
    // necessarily UTF-8.
    if (size <= 0) return std::string(bytes);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return Narrow(wide);
}

}  // namespace quillpost

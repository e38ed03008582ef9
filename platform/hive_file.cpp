#include "platform/hive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/owned_file.h"
#include "platform/user_folders.h"
#include "platform/text.h"

namespace quillpost {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
// The column at which a hex list is broken. A line can run slightly past it, because the test
// comes after a byte and its comma are written.
constexpr size_t kHexLineWidth = 76;

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// "Software\Quillpost\" and "Software\Quillpost" name the same key.
std::string_view KeyPath(std::string_view key) {
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return key;
}

// Reads a quoted text at the start of `text` ("\\" and "\"" are the escapes; any
// other backslash stands for itself) and removes it from `text`.
std::optional<std::string> TakeQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string result;
    size_t i = 1;
    for (;;) {
        const size_t special = text.find_first_of("\"\\", i);
        if (special == std::string_view::npos) return std::nullopt;  // no closing quote: cut
        result.append(text.substr(i, special - i));
        if (text[special] == '"') {
            text.remove_prefix(special + 1);
            return result;
        }
        if (special + 1 < text.size() && (text[special + 1] == '\\' || text[special + 1] == '"')) {
            result += text[special + 1];
            i = special + 2;
        } else {
            // The backslash is kept, so a hand-written "C:\temp" gives the same text as the
            // escaped "C:\\temp".
            result += '\\';
            i = special + 1;
        }
    }
}

// Reads two-digit bytes separated by commas, with blanks allowed around them. "01,0a" gives two
// bytes and an empty list gives an empty result, while "1", "01 02" and "01," are refused.
std::optional<std::string> ParseHexBytes(std::string_view text) {
    std::string bytes;
    text = TrimLeft(TrimRight(text));
    while (!text.empty()) {
        if (text.size() < 2 || HexDigitValue(text[0]) < 0 || HexDigitValue(text[1]) < 0) return std::nullopt;
        bytes += static_cast<char>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
        text = TrimLeft(text.substr(2));
        if (text.empty()) break;
        if (text.front() != ',') return std::nullopt;
        text = TrimLeft(text.substr(1));
        if (text.empty()) return std::nullopt;  // a trailing comma: the list was cut
    }
    return bytes;
}

std::optional<HiveValue> ParseData(std::string_view text) {
    text = TrimLeft(text);
    if (!text.empty() && text.front() == '"') {
        auto quoted = TakeQuoted(text);
        if (!quoted || !TrimRight(text).empty()) return std::nullopt;
        quoted->push_back('\0');
        return HiveValue{static_cast<uint32_t>(HiveType::Text), std::move(*quoted)};
    }
    if (StartsWithIgnoringCase(text, "dword:")) {
        const std::string_view digits = TrimRight(text.substr(6));
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        uint32_t number = 0;
        for (char c : digits) {
            if (HexDigitValue(c) < 0) return std::nullopt;
            number = number * 16 + static_cast<uint32_t>(HexDigitValue(c));
        }
        return HiveValue{static_cast<uint32_t>(HiveType::Number), EncodeLittleEndian(number, 4)};
    }
    if (StartsWithIgnoringCase(text, "hex")) {
        text.remove_prefix(3);
        uint32_t type = static_cast<uint32_t>(HiveType::Binary);
        if (!text.empty() && text.front() == '(') {
            const size_t close = text.find(')');
            if (close == std::string_view::npos || close == 1 || close > 9) return std::nullopt;
            type = 0;
            for (char c : text.substr(1, close - 1)) {
                if (HexDigitValue(c) < 0) return std::nullopt;
                type = type * 16 + static_cast<uint32_t>(HexDigitValue(c));
            }
            text.remove_prefix(close + 1);
        }
        if (text.empty() || text.front() != ':') return std::nullopt;
        auto bytes = ParseHexBytes(text.substr(1));
        if (!bytes) return std::nullopt;
        return HiveValue{type, std::move(*bytes)};
    }
    return std::nullopt;
}

// A text that can be written between quotes: one zero byte at its end and no
// control characters, which a quoted REGEDIT4 text cannot hold.
bool IsPlainText(const HiveValue& value) {
    if (value.type != static_cast<uint32_t>(HiveType::Text)) return false;
    if (value.data.empty() || value.data.back() != '\0') return false;
    // The closing zero itself is left out of the check. A zero byte or line break further in fails
    // it, and Serialize then writes the value as hex, which keeps its exact bytes.
    for (size_t i = 0; i + 1 < value.data.size(); ++i) {
        const auto c = static_cast<unsigned char>(value.data[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Puts a backslash before a quote or a backslash, so that TakeQuoted reads back the same text: a\b
// is written as "a\\b".
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (;;) {
        const size_t special = text.find_first_of("\"\\");
        out.append(text.substr(0, special));
        if (special == std::string_view::npos) break;
        out += '\\';
        out += text[special];
        text.remove_prefix(special + 1);
    }
    out += '"';
}

void AppendHex(std::string& out, uint32_t type, std::string_view bytes, size_t column) {
    static constexpr char kDigits[] = "0123456789abcdef";
    if (type == static_cast<uint32_t>(HiveType::Binary)) {
        out += "hex:";
    } else {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
        out += prefix;
    }
    // On entry column is the width already used by the name and the equals sign, so a long name
    // brings the first break sooner.
    column += out.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0f];
        column += 2;
        // The last byte gets no comma, since ParseHexBytes takes a trailing one as a cut list.
        if (i + 1 == bytes.size()) break;
        out += ',';
        ++column;
        if (column >= kHexLineWidth) {
            // Parse joins this form again: it drops the backslash at the line's end and trims the
            // two blanks, which column counts as the new line's start.
            out += "\\\n  ";
            column = 2;
        }
    }
}

}  // namespace

HiveFile::HiveFile(std::string path) : path_(std::move(path)) {}

Result<HiveFile, HiveFile::OpenFailure> HiveFile::Open(const std::string& path) {
    const auto unreadable = [&path] {
        const int error = errno;
        return Failure<OpenFailure>{EscapeControlCharacters(path) + " cannot be read: " + std::strerror(error) + ".",
                                    OpenFailure::Unreadable};
    };
    File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) {
        if (errno == ENOENT) return HiveFile(path);
        return unreadable();
    }
    if (Result<void> trusted = CheckFileTrusted(file, path); !trusted) {
        return Failure<OpenFailure>{std::move(trusted).error().text, OpenFailure::Untrusted};
    }
    const std::optional<std::string> text = ReadRest(file);
    if (!text) return unreadable();
    return Parse(path, *text);
}

bool HiveFile::Update(const std::string& path, const std::function<bool(HiveFile&)>& change) {
    static std::mutex updating;
    const std::lock_guard lock(updating);
    Result<HiveFile, OpenFailure> hive = Open(path);
    if (!hive || !change(*hive)) return false;
    return hive->Save();
}

HiveFile HiveFile::Parse(std::string path, std::string_view text) {
    HiveFile hive(std::move(path));
    // A file cut short ends inside its last line.
    const bool lastLineOpen = !text.empty() && text.back() != '\n';
    auto nextLine = [&text](std::string_view& line) {
        if (text.empty()) return false;
        const size_t end = text.find('\n');
        line = TrimRight(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        return true;
    };

    std::optional<std::string> currentKey;  // none while outside a key of the user's hive
    std::string_view raw;
    while (nextLine(raw)) {
        std::string_view line = TrimLeft(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Cleared before the heading is checked, so that values under a damaged heading or
            // another root are skipped, not added to the key above.
            currentKey.reset();
            if (line.back() != ']') continue;
            const std::string_view path = line.substr(1, line.size() - 2);
            // The hive's own root ("[HKEY_CURRENT_USER]", also written with trailing
            // backslashes) is a key too, so its values survive being saved and read again.
            if (StartsWithIgnoringCase(path, kRoot) && (path.size() == kRoot.size() || path[kRoot.size()] == '\\')) {
                // Cuts off the 17 characters of the root and the backslash after it:
                // "HKEY_CURRENT_USER\Software" gives "Software". For the bare root, min keeps the
                // start within the text and the key path is empty.
                currentKey = std::string(KeyPath(path.substr(std::min(path.size(), kRoot.size() + 1))));
                hive.CreateKey(*currentKey);
            }
            continue;
        }
        // Lines skipped here are not stored, so comments are gone after the next Save.
        if (line.front() != '"' && line.front() != '@') continue;  // header, comments, noise

        std::string name;
        // The @ form leaves the name empty, and Serialize writes an empty name as @ again.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quoted = TakeQuoted(line);
            if (!quoted) continue;
            name = std::move(*quoted);
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);

        // Hex data may go on over lines that end with a backslash.
        std::string joined;
        bool cut = false;
        // Joining comes before the test for a key, so the continuation lines of a value that is to
        // be skipped are used up too and not read as lines of their own.
        if (StartsWithIgnoringCase(TrimLeft(line), "hex")) {
            while (!line.empty() && line.back() == '\\') {
                joined.append(line.substr(0, line.size() - 1));
                // The file ended where another line was announced, so the value is incomplete and
                // is dropped below.
                if (!nextLine(raw)) {
                    cut = true;
                    break;
                }
                line = TrimLeft(raw);
            }
            if (!cut) joined.append(line);
            line = joined;
        }
        if (cut || !currentKey) continue;
        // A number or hex data may have been cut anywhere on an unfinished last
        // line; a text shows its end by its closing quote.
        if (lastLineOpen && text.empty() && !TrimLeft(line).starts_with('"')) continue;
        // When a name comes twice under one key, the later value wins, but data that does not
        // parse leaves the earlier value in place.
        if (auto value = ParseData(line)) hive.Set(*currentKey, name, std::move(*value));
    }
    return hive;
}

std::optional<size_t> HiveFile::FindKey(std::string_view key) const {
    const auto found = keyPlaces_.find(LowerAscii(KeyPath(key)));
    if (found == keyPlaces_.end()) return std::nullopt;
    return found->second;
}

size_t HiveFile::CreateOneKey(std::string_view key) {
    key = KeyPath(key);
    const auto [place, created] = keyPlaces_.try_emplace(LowerAscii(key), keys_.size());
    if (created) {
        keys_.push_back(Key{std::string(key), {}});
        valuePlaces_.emplace_back();
    }
    return place->second;
}

// A key also exists when just a key below it is listed: "Software\Quillpost" makes "Software"
// exist. The test for a backslash right after the prefix keeps "Software\Quill" from matching it.
bool HiveFile::HasKey(std::string_view key) const {
    key = KeyPath(key);
    for (const Key& candidate : keys_) {
        if (EqualsIgnoringCase(candidate.path, key)) return true;
        if (candidate.path.size() > key.size() && candidate.path[key.size()] == '\\' &&
            StartsWithIgnoringCase(candidate.path, key)) {
            return true;
        }
    }
    return false;
}

void HiveFile::CreateKey(std::string_view key) { CreateOneKey(key); }

const HiveValue* HiveFile::Find(std::string_view key, std::string_view name) const {
    const auto place = FindKey(key);
    if (!place) return nullptr;
    const auto& names = valuePlaces_[*place];
    const auto found = names.find(LowerAscii(name));
    return found == names.end() ? nullptr : &keys_[*place].values[found->second].value;
}

std::optional<HiveValue> HiveFile::Value(std::string_view key, std::string_view name) const {
    const HiveValue* value = Find(key, name);
    if (!value) return std::nullopt;
    return *value;
}

void HiveFile::Set(std::string_view key, std::string_view name, HiveValue value) {
    const size_t place = CreateOneKey(key);
    std::vector<Entry>& values = keys_[place].values;
    const auto [found, added] = valuePlaces_[place].try_emplace(LowerAscii(name), values.size());
    if (added) {
        values.push_back(Entry{std::string(name), std::move(value)});
    } else {
        values[found->second].value = std::move(value);
    }
}

bool HiveFile::Remove(std::string_view key, std::string_view name) {
    const auto place = FindKey(key);
    if (!place) return false;
    auto& names = valuePlaces_[*place];
    const auto found = names.find(LowerAscii(name));
    if (found == names.end()) return false;
    std::vector<Entry>& values = keys_[*place].values;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(found->second));
    names.clear();
    for (size_t i = 0; i < values.size(); ++i) names.emplace(LowerAscii(values[i].name), i);
    return true;
}

std::string HiveFile::Serialize() const {
    std::string out;
    out += kHeader;
    out += "\n\n";
    for (const Key& key : keys_) {
        out += '[';
        out += kRoot;
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const Entry& entry : key.values) {
            const size_t lineStart = out.size();
            if (entry.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, entry.name);
            }
            out += '=';
            const HiveValue& value = entry.value;
            if (IsPlainText(value)) {
                AppendQuoted(out, std::string_view(value.data).substr(0, value.data.size() - 1));
            } else if (value.type == static_cast<uint32_t>(HiveType::Number) && value.data.size() == 4) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x",
                              static_cast<unsigned>(DecodeLittleEndian(value.data)));
                out += digits;
            } else {
                const size_t column = out.size() - lineStart;
                std::string hex;
                AppendHex(hex, value.type, value.data, column);
                out += hex;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

bool HiveFile::Save() const {
    const size_t slash = path_.find_last_of('/');
    // A path without a folder, or directly under the root, has nothing to create.
    if (slash != std::string::npos && slash > 0 && !CreateFolders(path_.substr(0, slash))) {
        return false;
    }
    return WriteFileAtomically(path_, Serialize(), 0600);
}

std::optional<std::string> DefaultHivePath() {
    const auto folder = UserConfigFolder();
    if (!folder) return std::nullopt;
    // No separator is added between the two parts, so the folder's text has to end with one.
    return *folder + "Quillpost/settings.reg";
}

}  // namespace quillpost

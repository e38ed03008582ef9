#include "recipients/merge_list.h"

#include <unordered_map>
#include <utility>

#include "mime/recipient_parsing.h"
#include "platform/path.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"
#include "recipients/vcard_reader.h"

namespace quillpost {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAddressColumns[] = {"email", "e-mail", "mail", "address"};

// Splits CSV text into records of fields, each record with the line it starts on.
class CsvReader {
public:
    CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

    // The next record, or false at the end. A quote left open runs to the end of the text.
    bool Next(std::vector<std::string>& fields, std::size_t& line) {
        fields.clear();
        if (at_ >= text_.size()) return false;
        line = line_;
        std::string field;
        bool quoted = false;
        bool wasQuoted = false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (quoted) {
                if (c == '"') {
                    if (at_ < text_.size() && text_[at_] == '"') {
                        field += '"';
                        ++at_;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == '\n') ++line_;
                    field += c;
                }
            } else if (c == '"' && !wasQuoted && TrimFieldWhiteSpace(field).empty()) {
                // A quote opens a field only at its start; blanks before it are dropped.
                field.clear();
                quoted = wasQuoted = true;
            } else if (c == separator_) {
                fields.push_back(Finish(field, wasQuoted));
                wasQuoted = false;
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
                ++line_;
                break;
            } else {
                field += c;
            }
        }
        fields.push_back(Finish(field, wasQuoted));
        return true;
    }

private:
    static std::string Finish(std::string& field, bool wasQuoted) {
        std::string done = wasQuoted ? std::move(field) : std::string(TrimFieldWhiteSpace(field));
        field.clear();
        return done;
    }

    std::string_view text_;
    char separator_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// ';' when the header row uses it outside quotes and uses no ','.
char SeparatorOf(std::string_view text) {
    bool quoted = false;
    bool semicolon = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        if (c == ',') return ',';
        if (c == ';') semicolon = true;
    }
    return semicolon ? ';' : ',';
}

bool IsUsableAddress(std::string_view address) { return IsValidAddress(address) && !IsUnsendableAddress(address); }

// Adds the row unless its address is unusable or repeats an earlier row's.
void AddRow(MergeList& list, MergeRow row, std::unordered_map<std::string, std::size_t>& seen) {
    if (row.address.empty()) {
        list.problems.push_back({row.line, "no address"});
        return;
    }
    if (!IsUsableAddress(row.address)) {
        list.problems.push_back({row.line, "\"" + row.address + "\" is not a valid address"});
        return;
    }
    const auto [earlier, added] = seen.emplace(LowerAscii(row.address), row.line);
    if (!added) {
        list.problems.push_back({row.line, row.address + " is already on line " + std::to_string(earlier->second)});
        return;
    }
    list.rows.push_back(std::move(row));
}

MergeList NameAndEmailList(std::vector<std::pair<std::string, std::string>> entries) {
    MergeList list;
    list.columns = {"name", "email"};
    list.addressColumn = 1;
    std::unordered_map<std::string, std::size_t> seen;
    std::size_t number = 0;
    for (auto& [name, address] : entries) {
        MergeRow row;
        row.line = ++number;
        row.address = address;
        row.values = {std::move(name), std::move(address)};
        AddRow(list, std::move(row), seen);
    }
    return list;
}

}  // namespace

std::optional<std::size_t> MergeList::Column(std::string_view name) const {
    const std::string wanted = LowerAscii(TrimFieldWhiteSpace(name));
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == wanted) return i;
    return std::nullopt;
}

std::optional<std::string_view> MergeList::Value(const MergeRow& row, std::string_view name) const {
    const std::optional<std::size_t> column = Column(name);
    if (!column) return std::nullopt;
    if (*column >= row.values.size()) return std::string_view();
    return std::string_view(row.values[*column]);
}

std::vector<std::string> MergeList::FieldNames() const {
    std::vector<std::string> names = columns;
    if (!Column("email")) names.emplace_back("email");
    return names;
}

MergeTemplate::Lookup MergeList::Fields(const MergeRow& row) const {
    return [this, &row](std::string_view name) -> std::optional<std::string_view> {
        if (name == "email") return std::string_view(row.address);
        return Value(row, name);
    };
}

std::string MergeList::RecipientName(const MergeRow& row) const {
    const std::string_view name = Value(row, "name").value_or("");
    if (!TrimFieldWhiteSpace(name).empty()) return std::string(TrimFieldWhiteSpace(name));
    std::string joined(TrimFieldWhiteSpace(Value(row, "first_name").value_or("")));
    const std::string_view last = TrimFieldWhiteSpace(Value(row, "last_name").value_or(""));
    if (!joined.empty() && !last.empty()) joined += ' ';
    return joined.append(last);
}

Result<MergeList> ReadMergeCsv(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    CsvReader reader(text, SeparatorOf(text));
    std::vector<std::string> fields;
    std::size_t line = 0;
    // The header is the first record that is not blank.
    do {
        if (!reader.Next(fields, line)) return Failure<>{"The list is empty: it has no header row."};
    } while (fields.size() == 1 && fields[0].empty());

    MergeList list;
    std::optional<std::size_t> addressColumn;
    for (const std::string& field : fields) {
        std::string name = LowerAscii(field);
        for (const std::string& earlier : list.columns)
            if (!name.empty() && earlier == name)
                return Failure<>{"The header row names the column \"" + name + "\" twice."};
        list.columns.push_back(std::move(name));
    }
    for (const std::string_view wanted : kAddressColumns) {
        for (std::size_t i = 0; i < list.columns.size() && !addressColumn; ++i)
            if (list.columns[i] == wanted) addressColumn = i;
        if (addressColumn) break;
    }
    if (!addressColumn)
        return Failure<>{
            "The header row has no address column: name one \"email\" (or \"e-mail\", "
            "\"mail\", \"address\")."};
    list.addressColumn = *addressColumn;

    std::unordered_map<std::string, std::size_t> seen;
    while (reader.Next(fields, line)) {
        if (fields.size() == 1 && fields[0].empty()) continue;
        MergeRow row;
        row.line = line;
        fields.resize(list.columns.size());  // missing fields are empty; extra ones have no column
        row.address = fields[list.addressColumn];
        row.values = std::move(fields);
        fields = {};
        AddRow(list, std::move(row), seen);
    }
    return list;
}

Result<MergeList> LoadMergeList(const std::string& path) {
    const std::string extension = LowerAscii(FileExtension(path).value_or(""));
    if (extension == ".vcf" || extension == ".vcard") {
        Result<std::vector<VCardContact>> contacts = ReadVCardFile(path);
        if (!contacts) return std::move(contacts).error();
        std::vector<std::pair<std::string, std::string>> entries;
        for (VCardContact& contact : *contacts)
            for (std::string& address : contact.addresses) entries.emplace_back(contact.name, std::move(address));
        return NameAndEmailList(std::move(entries));
    }
    Result<std::string, RecipientFileCause> text = ReadRecipientText(path);
    if (!text) return Failure<>{std::move(text).error().text};
    if (extension == ".txt") {
        std::vector<std::pair<std::string, std::string>> entries;
        for (RecipientEntry& entry : ReadRecipientLines(*text))
            entries.emplace_back(std::move(entry.name), std::move(entry.address));
        return NameAndEmailList(std::move(entries));
    }
    Result<MergeList> list = ReadMergeCsv(*text);
    if (!list) return Failure<>{"Failed to load file \"" + path + "\".\n\n" + list.error().text};
    return list;
}

}  // namespace quillpost

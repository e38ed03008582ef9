#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/merge_fields.h"
#include "platform/result.h"

namespace quillpost {

// One recipient of a merge list: the address and the row's value of every
// column, in the list's column order.
struct MergeRow {
    std::size_t line = 0;  // 1-based line where the row starts
    std::string address;   // trimmed, as written
    std::vector<std::string> values;
};

// A row that is not sent, and why.
struct MergeListProblem {
    std::size_t line = 0;
    std::string text;
};

// A table of recipients with the fields a merged message refers to. Column
// names are trimmed and lower-cased; the address column is among them.
struct MergeList {
    std::vector<std::string> columns;
    std::size_t addressColumn = 0;
    std::vector<MergeRow> rows;
    std::vector<MergeListProblem> problems;  // rows left out, in file order

    // The column of that name (any letter case), if the list has one.
    std::optional<std::size_t> Column(std::string_view name) const;
    // The row's value of the named column; nothing when the list has no such column.
    std::optional<std::string_view> Value(const MergeRow& row, std::string_view name) const;

    // The names a message may use as fields: the columns, and "email" for the
    // address whatever its column is called.
    std::vector<std::string> FieldNames() const;
    // The row's fields for a template; "email" is always the row's address.
    MergeTemplate::Lookup Fields(const MergeRow& row) const;
    // The name To shows: the name column, else first and last name joined.
    std::string RecipientName(const MergeRow& row) const;
};

// Reads CSV text (RFC 4180): a header row, fields separated by ',' (or by ';'
// when the header row uses ';' and no ','), fields in double quotes holding
// separators, quotes written twice and line breaks, CR LF or LF line ends, a
// UTF-8 byte order mark at the start skipped. The address column is named
// email, e-mail, mail or address (any letter case). Rows without a valid
// address, and rows repeating an address of an earlier row in any letter
// case, are left out and listed as problems; blank lines are skipped. The
// failure says why nothing could be read.
Result<MergeList> ReadMergeCsv(std::string_view text);

// The list in a file: a vCard address book (.vcf) or a recipient file (.txt,
// a name, a comma and an address per line) gives the columns name and email;
// anything else is read as CSV. The file must be UTF-8 text.
Result<MergeList> LoadMergeList(const std::string& path);

}  // namespace quillpost

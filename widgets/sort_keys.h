#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillpost {

// How the cells of a sortable list column compare.
enum class SortType : int {
    Text = 0,
    Number = 1,
    Size = 2,
    Date = 3,
    Time = 4,
    LongTime = 5,
};

// Any value outside the known types sorts as text.
SortType SortTypeFromInt(int value);

// The decimal floating-point number at the start of the text (leading blanks
// and a sign allowed); 0 when the text does not start with one.
double LeadingNumber(std::string_view text);

// Like atoi: blanks, an optional sign and as many digits as follow; 0 without digits.
std::int64_t LeadingInteger(std::string_view text);

// A size with an optional unit: "2.50 MB", "1.0 KB", "999 B", "3k".
// One blank after the number is skipped; K, M, G, T (any case) scale by 2^10..2^40.
double SizeKey(std::string_view text);

// Compares two cell texts by the column's type: negative puts `a` first in
// ascending order. The result is reversed when `ascending` is false.
int CompareCells(SortType type, std::string_view a, std::string_view b, bool ascending);

// A byte count as the attachment list shows it: "999 B", "1.5 KB", "2.50 MB", "1.00 GB".
// Sizes of 4 GiB and more are shown whole, not cut to their low 32 bits.
std::string SizeText(std::uint64_t bytes);

}  // namespace quillpost

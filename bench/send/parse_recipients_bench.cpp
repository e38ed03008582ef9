// Times ParseRecipients over a 10 MB field of 400,000 entries (display names,
// brackets, mixed case, every fifth a duplicate) through one skip set, as the
// send job parses To, Cc and Bcc.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mime/recipient_parsing.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    constexpr int kEntries = 400'000;
    std::string field;
    char entry[96];
    for (int i = 0; i < kEntries; ++i) {
        const int id = i % 5 == 4 ? static_cast<int>((i * 7919LL) % i) : i;
        if (i % 2 == 0) {
            std::snprintf(entry, sizeof entry, "R%06d@Mail.Example.org%s", id, i % 3 == 0 ? "; " : ", ");
        } else {
            std::snprintf(entry, sizeof entry, "N%d <r%06d@MAIL.ex.ORG>,", id, id);
        }
        field += entry;
    }

    std::vector<double> millis;
    std::size_t kept = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        quillpost::SkipSet skip;
        quillpost::AddressList list;
        quillpost::ParseRecipients(field, list, &skip);
        const auto end = std::chrono::steady_clock::now();
        kept = list.size();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    std::printf("parse %.1f MB, %d entries, %zu addresses kept: min %.1f ms, median %.1f ms over %d rounds\n",
                static_cast<double>(field.size()) / (1 << 20), kEntries, kept, millis.front(),
                millis[millis.size() / 2], rounds);
    return 0;
}

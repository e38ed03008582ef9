#include "mime/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quillpost {
namespace {

// Two output characters for every 12-bit value, so a group of three bytes
// takes two lookups.
struct PairTable {
    std::array<char, 4096 * 2> pairs{};
    constexpr PairTable() {
        for (std::size_t value = 0; value < 4096; ++value) {
            pairs[value * 2] = kBase64Alphabet[value >> 6];
            pairs[value * 2 + 1] = kBase64Alphabet[value & 0x3F];
        }
    }
};
constexpr PairTable kPairs;

inline void EncodeWholeGroup(const unsigned char* in, char* out) {
    // The bytes 4D 61 6E give 4D616E; its halves 4D6 and 16E select the pairs for the 6-bit values
    // 19, 22 and 5, 46.
    const std::uint32_t bits = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, &kPairs.pairs[(bits >> 12) * 2], 2);
    std::memcpy(out + 2, &kPairs.pairs[(bits & 0xFFF) * 2], 2);
}

// Two groups from one 64-bit load; reads eight bytes, of which the first six are encoded.
inline void EncodeTwoGroups(const unsigned char* in, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, in, sizeof bits);
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
    std::memcpy(out, &kPairs.pairs[((bits >> 52) & 0xFFF) * 2], 2);
    std::memcpy(out + 2, &kPairs.pairs[((bits >> 40) & 0xFFF) * 2], 2);
    std::memcpy(out + 4, &kPairs.pairs[((bits >> 28) & 0xFFF) * 2], 2);
    std::memcpy(out + 6, &kPairs.pairs[((bits >> 16) & 0xFFF) * 2], 2);
}

// Whole groups only; returns the characters written. Reads two bytes past the
// groups only when they lie inside them, so never beyond the input.
inline std::size_t EncodeWholeGroups(const unsigned char* in, std::size_t groups, char* out) {
    std::size_t i = 0;
    // Each pair reads 8 bytes: two more than it encodes, still inside the groups
    // while at least three groups are left.
    for (; i + 3 <= groups; i += 2) EncodeTwoGroups(in + i * 3, out + i * 4);
    for (; i < groups; ++i) EncodeWholeGroup(in + i * 3, out + i * 4);
    return groups * 4;
}

}  // namespace

// Takes one to three bytes; input[0] is read unconditionally, so count must not be 0. Missing
// bytes count as zero bits, and "=" fills their places: one byte gives two characters and "==".
void Base64EncodeGroup(const unsigned char* input, std::size_t count, char* output) {
    const unsigned b0 = input[0];
    const unsigned b1 = count > 1 ? input[1] : 0;
    const unsigned b2 = count > 2 ? input[2] : 0;
    output[0] = kBase64Alphabet[b0 >> 2];
    output[1] = kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    output[2] = count > 1 ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    output[3] = count > 2 ? kBase64Alphabet[b2 & 0x3F] : '=';
}

std::size_t Base64Encode(const void* input, std::size_t count, char* output) {
    const auto* in = static_cast<const unsigned char*>(input);
    const std::size_t groups = count / 3;
    std::size_t written = EncodeWholeGroups(in, groups, output);
    if (const std::size_t rest = count % 3; rest != 0) {
        Base64EncodeGroup(in + groups * 3, rest, output + written);
        written += 4;
    }
    return written;
}

std::string Base64Encode(std::string_view bytes) {
    // Rounds up to whole groups: 0 bytes need 0 characters, 1 needs 4 and 4 need 8.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    Base64Encode(bytes.data(), bytes.size(), text.data());
    return text;
}

std::size_t Base64EncodeLines(const void* input, std::size_t count, char* output) {
    const auto* in = static_cast<const unsigned char*>(input);
    char* out = output;
    // A full last line also gets CR LF, while a shorter remainder gets none. The line size must be
    // a multiple of three, or bytes would be skipped at each line's end.
    while (count >= kBase64LineInputBytes) {
        out += EncodeWholeGroups(in, kBase64LineInputBytes / 3, out);
        *out++ = '\r';
        *out++ = '\n';
        in += kBase64LineInputBytes;
        count -= kBase64LineInputBytes;
    }
    out += Base64Encode(in, count, out);
    return static_cast<std::size_t>(out - output);
}

}  // namespace quillpost

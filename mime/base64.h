#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// RFC 4648 base64 with "=" padding. Message bodies use lines of 76 characters
// (57 input bytes) ended by CR LF; AUTH LOGIN uses one unbroken line.
inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::size_t kBase64LineInputBytes = 57;

// Encodes one group of count (1 to 3) bytes into four characters; only the
// first count bytes of input are read.
void Base64EncodeGroup(const unsigned char* input, std::size_t count, char* output);

// Encodes without line breaks; returns the characters written (4 per started
// group of three bytes, no terminator).
std::size_t Base64Encode(const void* input, std::size_t count, char* output);
std::string Base64Encode(std::string_view bytes);

// Encodes with CR LF after every full line of 76 characters, counting from the
// start of this call; a last group of one or two bytes ends the text without a
// line end. Returns the bytes written.
std::size_t Base64EncodeLines(const void* input, std::size_t count, char* output);

// The output size to reserve for Base64EncodeLines of count bytes; never less
// than what it writes.
constexpr std::size_t Base64LinesSize(std::size_t count) {
    const std::size_t groups = count / 3;
    return groups * 4 + 6 + 2 * ((groups * 4 + 4) / 76);
}

}  // namespace quillpost

#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/content_types.h"
#include "mime/message_draft.h"
#include "mime/message_writer.h"
#include "tests/support/environment.h"

namespace quillpost::test {

// Tue, 05 Jan 2027 14:03:09 UTC.
inline constexpr std::time_t kFixedNow = 1799157789;
inline constexpr std::string_view kFixedDate = "Tue, 05 Jan 2027 14:03:09 +0000";

// Sets TZ for the life of the object and restores it afterwards. Windows
// programs take their zone from the system instead, which the Windows test run
// sets to UTC.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        environment_.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        environment_.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironment> environment_;
};

// The n-th boundary of FixedEnvironment, counting from 0.
inline std::string FixedBoundary(int n) {
    return "----=_NextPart_" + std::to_string(n + 1) + "_F_4A2B_123456789ABCDEF";
}

// Boundaries FixedBoundary(0), (1), ...; the fixed date (with TZ=UTC); random
// values 100, 101, ...; host "testhost"; Message-ID text "1.test"; no system content-type source; no pause.
inline MessageEnvironment FixedEnvironment() {
    MessageEnvironment environment;
    environment.newGuid = [n = 0u]() mutable {
        ++n;
        return Guid{n, 0x000F, 0x4A2B, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    };
    environment.tickCount = [] { return 0xABCDu; };
    environment.random = [n = 100]() mutable { return n++; };
    environment.now = [] { return kFixedNow; };
    environment.hostName = [] { return std::string("testhost"); };
    environment.uniqueText = [] { return std::string("1.test"); };
    environment.pauseBeforeStep = nullptr;
    environment.contentTypes = ContentTypeLookup(nullptr, nullptr);
    return environment;
}

// Records what a writer does to its progress bar.
class RecordingProgress final : public ProgressTarget {
public:
    void SetRange(unsigned maximum) override { ranges.push_back(maximum); }
    void SetStep(int value) override { step = value; }
    void SetPosition(int value) override { position = value; }
    void StepIt() override {
        position += step;
        ++steps;
    }
    bool PausesBeforeStep() const override { return pauses; }
    bool pauses = true;
    std::vector<unsigned> ranges;
    int step = 0;
    int position = -1;
    int steps = 0;
};

// A plain base64 decoder, independent of the encoder under test; line ends
// are skipped. Nothing when a character is not base64.
inline std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else if (c == '=' || c == '\r' || c == '\n') continue;
        else return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

// Bytes 0, 1, ... 255, 0, 1, ... of the given length.
inline std::string CountingBytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

}  // namespace quillpost::test

// Writes a message with one large attachment through quillpost-cli compose and
// prints its wall time and peak memory beside base64 -w 76 on the same file
// and Python's email package composing the same message; then the same for a
// large HTML page (20 MiB by default) with its peak memory beside the page size.
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One run of one program. The peak is in KiB, the unit in which Linux reports ru_maxrss, and ok
// stays false until the exit status has been checked.
struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs a program (stdout to a file when given) and measures it alone.
Measure RunMeasured(std::vector<std::string> args, const std::string& stdoutPath = "") {
    // execvp wants writable char pointers ending in a null. They point into args, which is taken
    // by value for this reason and must not change until the child has started.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Only the child redirects its output, so the benchmark's own stdout is untouched. It
        // leaves through _exit, because a normal exit would flush the copy of the parent's
        // unwritten stdio buffers a second time.
        if (!stdoutPath.empty()) {
            const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
            dup2(out, STDOUT_FILENO);
            close(out);
        }
        // Returns only when the program could not be started. The exit code 127 then makes ok
        // false in the parent.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and a small tool would inherit the figure of a big one
    // before it.
    wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakKiB = usage.ru_maxrss;
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

// Writes in blocks of 1 MiB, so memory use does not grow with the file size.
bool WriteRandomFile(const std::string& path, std::size_t mebibytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<unsigned char> block(1 << 20);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        RAND_bytes(block.data(), static_cast<int>(block.size()));
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            std::fclose(file);
            return false;
        }
    }
    // Buffered bytes may be written only now, so a full disk can show up first in the result of
    // fclose.
    return std::fclose(file) == 0;
}

// One row of the table. stdoutPath is set only for a tool that prints its result, and stays empty
// for one that is given an output path; output names the file to measure and delete in both cases.
// The entries are filled by position, so the order of the fields matters.
struct Tool {
    const char* name;
    std::vector<std::string> args;
    std::string stdoutPath;
    std::string output;
    std::vector<Measure> runs;
};

// Interleaved rounds, so that every tool meets the same page cache; then one
// line per tool. inputMiB is the size the throughput and the ratio refer to.
// Returns each tool's peak in MiB.
std::vector<double> RunAndPrint(std::vector<Tool>& tools, double inputMiB) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        for (Tool& tool : tools) tool.runs.push_back(RunMeasured(tool.args, tool.stdoutPath));
    }
    std::printf("%-24s %10s %10s %10s %12s %10s %10s\n", "tool", "best s", "median s", "MiB/s", "peak MiB",
                "peak/input", "output MiB");
    for (Tool& tool : tools) {
        std::vector<double> times;
        long peak = 0;
        bool ok = true;
        for (const Measure& run : tool.runs) {
            times.push_back(run.seconds);
            peak = std::max(peak, run.peakKiB);
            ok = ok && run.ok;
        }
        std::sort(times.begin(), times.end());
        std::error_code error;
        const auto outputSize = std::filesystem::file_size(tool.output, error);
        const double peakMiB = static_cast<double>(peak) / 1024.0;
        std::printf("%-24s %10.3f %10.3f %10.1f %12.1f %10.2f %10.1f%s\n", tool.name, times.front(),
                    times[times.size() / 2], inputMiB / times.front(), peakMiB, peakMiB / inputMiB,
                    error ? 0.0 : static_cast<double>(outputSize) / (1024.0 * 1024.0), ok ? "" : "  (FAILED)");
    }
    for (const Tool& tool : tools) std::filesystem::remove(tool.output);
    std::vector<double> peaks;
    for (const Tool& tool : tools) {
        long peak = 0;
        for (const Measure& run : tool.runs) peak = std::max(peak, run.peakKiB);
        peaks.push_back(static_cast<double>(peak) / 1024.0);
    }
    return peaks;
}

// An HTML page of about the given size: paragraphs with LF line ends, a
// picture referenced now and then, and a style attribute with url().
bool WritePage(const std::string& path, std::size_t mebibytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fputs("<html><head><meta charset=\"utf-8\"></head><body>\n", file);
    const std::string paragraph =
        "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut\n"
        "labore et dolore magna aliqua. Caf\xC3\xA9 cr\xC3\xA8me <img src=\"pic.gif\" alt=\"pic\">\n"
        "<span style=\"background:url(pic.gif)\">Ut enim ad minim veniam</span></p>\n";
    // The shift binds tighter than the comparison, so the limit is in bytes. Only paragraphs are
    // counted, and the last one may run past the limit by less than its own length.
    for (std::size_t written = 0; written < mebibytes << 20; written += paragraph.size())
        std::fwrite(paragraph.data(), 1, paragraph.size(), file);
    std::fputs("</body></html>\n", file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::size_t pageMebibytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 20;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "quillpost-compose-bench";
    std::filesystem::create_directories(folder);
    const std::string attachment = (folder / "attachment.bin").string();
    const std::string body = (folder / "body.txt").string();
    std::printf("Attachment: %zu MiB of random bytes in %s\n", mebibytes, folder.c_str());
    if (!WriteRandomFile(attachment, mebibytes)) {
        std::fprintf(stderr, "cannot write %s\n", attachment.c_str());
        return 1;
    }
    if (std::FILE* text = std::fopen(body.c_str(), "wb")) {
        std::fputs("Hello,\nthe report is attached.\n", text);
        std::fclose(text);
    }

    const std::string quillpostOut = (folder / "quillpost.eml").string();
    const std::string base64Out = (folder / "base64.txt").string();
    const std::string pythonOut = (folder / "python.eml").string();
    std::vector<Tool> tools = {
        {"quillpost-cli compose",
         {QUILLPOST_CLI, "compose", "--text", "--source", body, "--attach", attachment, "--subject", "Benchmark",
          "--from", "Ann <ann@example.org>", "--to", "bob@example.org", "--output", quillpostOut},
         "",
         quillpostOut,
         {}},
        {"base64 -w 76", {"base64", "-w", "76", attachment}, base64Out, base64Out, {}},
        {"python3 email", {"/usr/bin/python3", PYTHON_COMPOSER, body, attachment, pythonOut}, "", pythonOut, {}},
    };

    RunAndPrint(tools, static_cast<double>(mebibytes));
    std::filesystem::remove(attachment);
    std::filesystem::remove(body);

    const std::string page = (folder / "page.html").string();
    const std::string picture = (folder / "pic.gif").string();
    if (!WritePage(page, pageMebibytes) || !WriteRandomFile(picture, 1)) {
        std::fprintf(stderr, "cannot write %s\n", page.c_str());
        return 1;
    }
    std::error_code error;
    const double pageMiB = static_cast<double>(std::filesystem::file_size(page, error)) / (1024.0 * 1024.0);
    std::printf("\nPage: %.1f MiB of HTML referring to one picture, in %s\n", pageMiB, folder.c_str());
    // The same program on a page of a few bytes: its fixed cost (libraries, buffers).
    const std::string tinyPage = (folder / "tiny.html").string();
    const std::string tinyOut = (folder / "tiny.eml").string();
    if (std::FILE* tiny = std::fopen(tinyPage.c_str(), "wb")) {
        std::fputs("<p>hi</p>\n", tiny);
        std::fclose(tiny);
    }
    std::vector<Tool> pageTools = {
        {"quillpost-cli, tiny page",
         {QUILLPOST_CLI, "compose", "--source", tinyPage, "--output", tinyOut},
         "",
         tinyOut,
         {}},
        {"quillpost-cli compose",
         {QUILLPOST_CLI, "compose", "--source", page, "--subject", "Benchmark", "--from", "Ann <ann@example.org>",
          "--to", "bob@example.org", "--output", quillpostOut},
         "",
         quillpostOut,
         {}},
        {"python3 email", {"/usr/bin/python3", PYTHON_COMPOSER, "--html", page, pythonOut}, "", pythonOut, {}},
    };
    const std::vector<double> peaks = RunAndPrint(pageTools, pageMiB);
    // The peak counts the pages of the shared libraries the program maps (libcurl, OpenSSL, GLib
    // ...), shared with every other process that uses them and the same for any page: what the
    // page itself costs is the peak above the tiny page's.
    std::printf("quillpost-cli compose: %.1f MiB above the tiny page's peak of %.1f MiB: %.2f times the page\n",
                peaks[1] - peaks[0], peaks[0], (peaks[1] - peaks[0]) / pageMiB);
    std::filesystem::remove(page);
    std::filesystem::remove(picture);
    std::filesystem::remove(tinyPage);
    return 0;
}

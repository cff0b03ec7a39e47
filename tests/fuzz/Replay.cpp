// Runs a fuzz entry point over every file of the folders given (its seed corpus and the inputs that
// once failed), so that the normal build replays them as a test. Any failure aborts, as it would
// under the fuzzer.
//
// With --outcomes <table>, each input's outcome (as the entry point's kdFuzzOutcome tells it) must
// be the one the table gives for its file name. The table beside the corpus holds one input a line:
// the file name, a tab, the outcome; in the outcome \n, \r, \t and \\ stand for a line break, a
// carriage return, a tab and a backslash, \xHH for any other control character. Blank lines and
// lines starting with '#' are comments. An input missing from the table fails, and the replay
// prints the line it needs; so does a line whose file is gone.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// Frees what the init hook made, so that a leak check at exit sees only what the inputs left.
extern "C" __attribute__((weak)) void kdFuzzTeardown();
// What the input just run came to, in the words of the entry point's outcome table.
__attribute__((weak)) std::string kdFuzzOutcome();

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

// The table: file name to outcome as written (escaped). Exits on a line it cannot read.
std::map<std::string, std::string> readOutcomes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
    }
    std::map<std::string, std::string> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || !out.emplace(line.substr(0, tab), line.substr(tab + 1)).second) {
            std::fprintf(stderr, "%s:%d: not a file name, a tab and an outcome, or a name given twice\n", file.c_str(),
                         number);
            std::exit(1);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The inputs are listed first: an init hook may change the current directory.
    std::vector<std::filesystem::path> files;
    std::filesystem::path outcomesFile;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--outcomes" && i + 1 < argc) {
            outcomesFile = std::filesystem::absolute(argv[++i]);
            continue;
        }
        const std::filesystem::path p = std::filesystem::absolute(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    std::map<std::string, std::string> outcomes;
    if (!outcomesFile.empty()) {
        if (!kdFuzzOutcome) {
            std::fprintf(stderr, "this entry point tells no outcomes\n");
            return 1;
        }
        outcomes = readOutcomes(outcomesFile);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int failed = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = f.filename().string();
        std::fprintf(stderr, "%s\n", name.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (outcomesFile.empty())
            continue;
        const std::string got = escaped(kdFuzzOutcome());
        const auto expected = outcomes.find(name);
        if (expected == outcomes.end()) {
            std::fprintf(stderr, "  no outcome in %s; the line for it:\n%s\t%s\n", outcomesFile.filename().c_str(),
                         name.c_str(), got.c_str());
            ++failed;
        } else if (expected->second != got) {
            std::fprintf(stderr, "  expected: %s\n  got:      %s\n", expected->second.c_str(), got.c_str());
            ++failed;
        }
        if (expected != outcomes.end())
            outcomes.erase(expected);
    }
    for (const auto& [name, outcome] : outcomes) {
        std::fprintf(stderr, "%s names %s, which is not among the inputs\n", outcomesFile.filename().c_str(),
                     name.c_str());
        ++failed;
    }
    if (kdFuzzTeardown)
        kdFuzzTeardown();
    std::printf("%zu inputs, %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}

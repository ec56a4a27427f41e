// The driver of the fuzz targets in the normal build, where there is no libFuzzer:
// every file of the seed corpus goes through the target's entry point, then a fixed
// number of inputs made from them by a seeded mutator. The same seed gives the same
// inputs, so a failure here repeats on every machine.
//
//   <target>_replay <corpus folder> [mutated inputs] [seed] [--write <n>]
//
// Each input's number is printed before it runs when REPLAY_VERBOSE is set; with
// --write <n>, input n is written to replay-input-<n> instead of run, so that a
// failing one can become a test.
#include "FuzzCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> readCorpus (const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (entry.is_regular_file())
            files.push_back (entry.path());
    std::sort (files.begin(), files.end());

    std::vector<Bytes> corpus;
    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        corpus.emplace_back (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

// Values that sit on edges of number parsing, sizes and signs.
const char* const interesting[] = { "0", "-1", "1e308", "-1e308", "1e-320", "nan", "inf", "-inf", "2147483647",
                                    "-2147483648", "4294967296", "9223372036854775807", "0.1", "1e39", "-0",
                                    "\xff\xff\xff\x7f", "\x00\x00\x00\x80", "&#0;", "&amp;", "<a>", "\"", "'" };

class Mutator
{
public:
    Mutator (const std::vector<Bytes>& c, std::uint32_t seed) : corpus (c), random (seed) {}

    Bytes next()
    {
        Bytes data = pick();
        const int edits = 1 + (int) below (4);
        for (int i = 0; i < edits; ++i)
            mutate (data);
        if (data.size() > maxSize)
            data.resize (maxSize);
        return data;
    }

private:
    // Above the longest limit a target checks (the version list's 64 KiB).
    static constexpr std::size_t maxSize = 1 << 17;

    std::size_t below (std::size_t n) { return n == 0 ? 0 : (std::size_t) (random() % n); }
    const Bytes& pick() { return corpus[below (corpus.size())]; }

    void mutate (Bytes& data)
    {
        switch (below (8))
        {
            case 0:  // flip a bit
                if (! data.empty())
                    data[below (data.size())] ^= (std::uint8_t) (1u << below (8));
                break;
            case 1:  // any byte
                if (! data.empty())
                    data[below (data.size())] = (std::uint8_t) below (256);
                break;
            case 2:  // cut a span out
                if (! data.empty())
                {
                    const auto at = below (data.size());
                    const auto n = 1 + below (std::min<std::size_t> (64, data.size() - at));
                    data.erase (data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + n));
                }
                break;
            case 3:  // repeat a span
                if (! data.empty())
                {
                    const auto at = below (data.size());
                    const auto n = 1 + below (std::min<std::size_t> (64, data.size() - at));
                    const Bytes span (data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + n));
                    data.insert (data.begin() + (std::ptrdiff_t) below (data.size() + 1), span.begin(), span.end());
                }
                break;
            case 4:  // an edge value
            {
                const char* text = interesting[below (std::size (interesting))];
                const auto n = std::max<std::size_t> (1, std::strlen (text));
                data.insert (data.begin() + (std::ptrdiff_t) below (data.size() + 1), text, text + n);
                break;
            }
            case 5:  // a span of another seed
            {
                const auto& other = pick();
                if (! other.empty())
                {
                    const auto at = below (other.size());
                    const auto n = 1 + below (std::min<std::size_t> (128, other.size() - at));
                    data.insert (data.begin() + (std::ptrdiff_t) below (data.size() + 1),
                                 other.begin() + (std::ptrdiff_t) at, other.begin() + (std::ptrdiff_t) (at + n));
                }
                break;
            }
            case 6:  // cut off the end
                data.resize (below (data.size() + 1));
                break;
            default:  // a digit changed, where numbers are
                for (int tries = 0; tries < 8 && ! data.empty(); ++tries)
                {
                    auto& b = data[below (data.size())];
                    if (b >= '0' && b <= '9')
                    {
                        b = (std::uint8_t) ('0' + below (10));
                        break;
                    }
                }
                break;
        }
    }

    const std::vector<Bytes>& corpus;
    std::mt19937 random;
};

bool verbose = std::getenv ("REPLAY_VERBOSE") != nullptr;
long inputToWrite = -1;

// True when the caller asked only for this input.
bool run (const Bytes& data, long index)
{
    if (index == inputToWrite)
    {
        const auto name = "replay-input-" + std::to_string (index);
        std::ofstream out (name, std::ios::binary);
        out.write ((const char*) data.data(), (std::streamsize) data.size());
        std::cout << "wrote " << name << "\n";
        return true;
    }
    if (inputToWrite >= 0)
        return false;
    if (verbose)
        std::cerr << "input " << index << "\n";
    LLVMFuzzerTestOneInput (data.data(), data.size());
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <corpus folder> [mutated inputs] [seed]\n";
        return 2;
    }
    const auto corpus = readCorpus (argv[1]);
    if (corpus.empty())
    {
        std::cerr << "no seeds in " << argv[1] << "\n";
        return 2;
    }
    const long mutated = argc > 2 ? std::stol (argv[2]) : 10000;
    const auto seed = argc > 3 ? (std::uint32_t) std::stoul (argv[3]) : 1u;
    if (argc > 5 && std::string (argv[4]) == "--write")
        inputToWrite = std::stol (argv[5]);

    long index = 0;
    for (const auto& seedInput : corpus)
        if (run (seedInput, index++))
            return 0;

    Mutator mutator (corpus, seed);
    for (long i = 0; i < mutated; ++i)
        if (run (mutator.next(), index++))
            return 0;

    std::cout << index << " inputs, no failure\n";
    return 0;
}

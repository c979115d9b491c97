// A small program that finds the data block appended to its own file and
// prints it, written independently of the settings library's reader: it
// proves that a program still starts after a block was committed to it and
// that the block is where the footer says.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string sig = "KqExeDataAppend";
    const std::size_t footer = 16 + 2 * sig.size();
    if (all.size() < footer) return 3;
    const unsigned char* f = all.data() + all.size() - footer;
    auto le64 = [](const unsigned char* p) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    };
    const std::uint64_t complement = le64(f), image = le64(f + 8);
    for (std::size_t i = 0; i < sig.size(); ++i)
        if (f[16 + 2 * i] != static_cast<unsigned char>(sig[i]) || f[17 + 2 * i] != 0) {
            std::printf("no block\n");
            return 0;
        }
    if (complement != ~image || image > all.size() - footer) return 4;
    std::fwrite(all.data() + image, 1, all.size() - footer - image, stdout);
    return 0;
}

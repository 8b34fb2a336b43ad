// Writes a zstd-compressed tar whose one large member of zeros unpacks to the given size, followed
// by a small member: the kind of file that must not hold up a search.
//
//   make_bomb PATH GIB

#include "core/support/archive_bomb.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bomb PATH GIB\n");
        return 2;
    }
    const std::int64_t gib = std::atoll(argv[2]);
    std::ofstream out(argv[1], std::ios::binary);
    out << ferrant::test::zstdTarBomb({{"huge.bin", gib << 30}, {"after.txt", 1}});
    return out ? 0 : 1;
}

#include "core/version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ferrant-cli %s\n", ferrant::versionText());
        return 0;
    }
    std::fprintf(stderr, "ferrant-cli: no command given\n");
    return 2;
}

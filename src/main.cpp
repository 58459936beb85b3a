// kestran: the geographic data manager and polygon editor.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0) {
            std::puts("usage: kestran\n"
                      "Geographic data manager and polygon editor of the TERVALIX suite.\n"
                      "Run it in the folder that holds the QUORIL settings file.");
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("kestran %s\n", KESTRAN_VERSION);
            return 0;
        }
        std::fprintf(stderr, "kestran: unknown argument '%s'\nusage: kestran [--help | --version]\n", argv[1]);
        return 2;
    }
    return 0;
}

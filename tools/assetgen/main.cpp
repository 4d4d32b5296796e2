// assetgen: writes the game's sprite sheets, bitmap fonts, particle files and sounds from the
// layout description. Usage:
//   assetgen --layout FILE --fonts DIR --out DIR [--preview DIR]
#include <cstdio>
#include <cstring>
#include <string>

#include "generator.h"

int main(int argc, char** argv) {
    assetgen::GeneratorOptions opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--layout") {
            opt.layoutPath = argv[i + 1];
        } else if (k == "--fonts") {
            opt.fontDir = argv[i + 1];
        } else if (k == "--out") {
            opt.outDir = argv[i + 1];
        } else if (k == "--preview") {
            opt.previewDir = argv[i + 1];
        } else {
            std::fprintf(stderr, "assetgen: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (opt.layoutPath.empty() || opt.fontDir.empty() || opt.outDir.empty()) {
        std::fprintf(stderr,
                     "usage: assetgen --layout FILE --fonts DIR --out DIR [--preview DIR]\n");
        return 2;
    }
    std::string error;
    if (!assetgen::generate(opt, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

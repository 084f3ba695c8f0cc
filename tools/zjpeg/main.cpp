// zjpeg SUBCOMMAND [options] ...: dispatches to one subcommand. A new
// subcommand is one more line in the table and a file of its own.
#include <cstdio>
#include <cstring>

#include "tools/zjpeg/commands.h"

namespace {

// Runs the subcommand named by the first argument and returns its result as the exit status. The
// table ties each name to its usage text and its function; main searches it by exact name, and
// usage prints every entry when the name is absent or unknown.
struct Subcommand {
    const char* name;
    const char* usage;
    // Receives only the arguments after the subcommand's name.
    int (*run)(int argc, char** argv);
};

// Usage lists the entries in this order; continuation lines carry their own indentation.
const Subcommand subcommands[] = {
    {"compress",
     "compress [--quality N] [--luma-quality N] [--chroma-quality N] [--progressive]\n"
     "           [--optimize] [--dct int|fast|float] [--sample HxV,HxV,HxV] [--smooth N]\n"
     "           [--restart N] [--grayscale] [--gains G0,G1,G2] [--scale N/D] [--vkm]\n"
     "           [--arithmetic [--arith-conditioning L,U,K]]\n"
     "           IN.ppm OUT.jpg",
     zendra::zjpeg::run_compress},
    {"decompress",
     "decompress [--scale N/8] [--dct int|fast|float] [--gains G0,G1,G2] [--no-smoothing]\n"
     "           [--no-triangle] [--grayscale] [--colours N] [--dither none|ordered|fs]\n"
     "           [--one-pass|--two-pass] [--map FILE.ppm]\n"
     "           IN.jpg OUT.ppm | --indexed OUT.bmp IN.jpg | --raw PREFIX IN.jpg |\n"
     "           --buffered PREFIX IN.jpg",
     zendra::zjpeg::run_decompress},
};

int usage() {
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand& command : subcommands)
        std::fprintf(stderr, "  zjpeg %s\n", command.usage);
    return zendra::zjpeg::exit_usage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    // For "zjpeg decompress a.jpg b.ppm" argc is 4, so run gets 2 arguments, the first being
    // "a.jpg".
    for (const Subcommand& command : subcommands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 2, argv + 2);
    std::fprintf(stderr, "zjpeg: unknown subcommand '%s'\n", argv[1]);
    return usage();
}

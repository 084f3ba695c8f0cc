// The subcommands of zjpeg. Each runs with the arguments after its name and
// returns the process exit status: 0 done, 2 an invalid option or file
// (the reason printed first); a fatal engine message ends the process with
// 255 on its own.
#pragma once

namespace zendra::zjpeg {

inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 2;

int run_compress(int argc, char** argv);
int run_decompress(int argc, char** argv);

} // namespace zendra::zjpeg

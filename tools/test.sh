#!/usr/bin/env bash
# Installs what is missing, checks that the sources keep the form of
# .clang-format, builds the project normally, with the sanitizers and (its
# fuzz targets) with clang, starts a virtual display when there is none, and
# runs every test in the first two builds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup-debian.sh"

# The form check runs first but fails the run only at the end, so the
# builds and tests still report.
status=0
(cd "$top" && find app jpeg platform quorbis tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format-14 --dry-run --Werror) || status=1

"$top/tools/build.sh" "$top/build"
"$top/tools/build.sh" "$top/build-asan" -DZENDRA_SANITIZE=ON -DZENDRA_BENCH=OFF
# The libFuzzer targets are built with clang so they keep compiling; their
# corpora are replayed by the tests of the two builds above.
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DZENDRA_FUZZ=ON -DZENDRA_BENCH=OFF >/dev/null
cmake --build "$top/build-fuzz" -j "$(nproc)" --target \
  bmp_loader_fuzz bmp_reader_fuzz jpeg_decompress_fuzz vkl_fuzz vkn_fuzz \
  compressor_fuzz settings_fuzz vkm_fuzz open_fuzz

# Without a display: a virtual one with a decorating window manager
# (openbox), so the window tests see maximising, frames and drops as a
# desktop does.
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  # Ready once it has published its desktops on the root window.
  for _ in $(seq 50); do xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)") || status=1
(cd "$top/build-asan" && ctest --output-on-failure -j "$(nproc)") || status=1
exit $status

#!/usr/bin/env bash
# speed-table.sh [BUILD_DIR]: runs the benchmarks of bench/ that README's
# Speed table quotes and prints the table in Markdown. The program's steps
# run on 8 cores (the first eight, when the machine has them), the JPEG
# engine on one; every figure is the median of REPEAT runs (default 5).
# The sample images come from ZENDRA_IMAGE_DIR or ../shared/images.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$top/build}/bench
repeat=${REPEAT:-5}
(( repeat < 2 )) && repeat=2 # medians need two runs at least
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

eight=0-$(($(nproc) < 8 ? $(nproc) - 1 : 7))
run() { # CORES NAME PROGRAM FILTER
  taskset -c "$1" "$bench/$3" --benchmark_filter="$4" --benchmark_repetitions="$repeat" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$out/$2.json" 2>/dev/null
}
run "$eight" click export_click_bench '^ExportClick/'
run "$eight" vkm bench_vkm_export '^BM_ExportClick'
run "$eight" lossless lossless_bench '^VKL/photo'
run 0 compress bench_jpeg_compress '^BM_Compress(VkmSettings|BaselineQ90)$'
run 0 decompress bench_jpeg_decompress '^BM_Decode(VkmStream|BaselineQ90_420|BaselineQ90_420_OnePassOrdered256|BaselineQ90_420_TwoPassDiffused256)$'

# Field KEY of the median of benchmark NAME (with or without /arguments).
median() { # FILE NAME KEY
  awk -v want="$2" -v key="\"$3\":" '
    /"name":/ { split($0, q, "\""); name = q[4] }
    $1 == key && index(name, want) == 1 && substr(name, length(want) + 1) ~ /^(\/.*)?_median$/ {
      sub(/,$/, "", $2); print $2; exit }' "$out/$1.json"
}
ms() { awk -v t="$1" 'BEGIN { printf "%.2f s", t / 1000 }'; }
mps() { awk -v r="$1" 'BEGIN { printf "%.0f", r }'; }
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f %%", 100 * a / b }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }

leaf=VKL/photo-leaf-2560x1600.png
moss=VKL/photo-moss-2560x1600.png
echo "| what | figure |"
echo "|---|---|"
echo "| Export click, 12 MP, 8 cores, VKL / VKN / VKM | $(ms "$(median click ExportClick/1 real_time)") / $(ms "$(median click ExportClick/3 real_time)") / $(ms "$(median vkm BM_ExportClick real_time)") |"
for image in "$leaf" "$moss"; do
  name=${image#VKL/photo-}
  echo "| VKL encode + decode, 12 MP ${name%%-*} photograph, 8 cores | $(ms "$(median lossless "$image/encode" real_time)") + $(ms "$(median lossless "$image/decode" real_time)"), $(mb "$(median lossless "$image/encode" bytes)") |"
done
echo "| JPEG compression, one core, VKM settings / baseline q90 4:2:0 | $(mps "$(median compress BM_CompressVkmSettings MP/s)") / $(mps "$(median compress BM_CompressBaselineQ90 MP/s)") MP/s |"
echo "| JPEG decompression, one core, VKM stream / baseline q90 4:2:0 | $(mps "$(median decompress BM_DecodeVkmStream MP/s)") / $(mps "$(median decompress BM_DecodeBaselineQ90_420 MP/s)") MP/s |"
plain=$(median decompress BM_DecodeBaselineQ90_420 MP/s)
echo "| the same baseline stream into 256 colours, one-pass ordered / two-pass Floyd-Steinberg | $(share "$(median decompress BM_DecodeBaselineQ90_420_OnePassOrdered256 MP/s)" "$plain") / $(share "$(median decompress BM_DecodeBaselineQ90_420_TwoPassDiffused256 MP/s)" "$plain") of the plain decode's speed |"

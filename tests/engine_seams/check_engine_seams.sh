#!/usr/bin/env bash
# check_engine_seams.sh SOURCE_DIR: fails when code outside the engine
# includes an engine header other than its public one, or when a call that
# raises an engine message passes a bare number instead of its name.
set -uo pipefail
cd "$1" || exit 2
status=0

private=$(grep -rnE '#include "jpeg/' app tools bench fuzz | grep -v '#include "jpeg/jpeg.h"')
if [ -n "$private" ]; then
  echo "Private engine headers included outside the engine:"
  echo "$private"
  status=1
fi

# Engine codes are 0..127; a caller's own codes (1000 and up) are numbers.
bare=$(perl -0777 -ne '
  while (/\b(raise_error|raise_error_text|report_warning|set_message|set_message_text|trace_eight_values)\(\s*[^,;]+,\s*(\d+)\b/g) {
    print "$ARGV: $1(..., $2)\n" if $2 < 1000;
  }
  while (/\breport_trace\(\s*[^,;]+,\s*[^,;]+,\s*(\d+)\b/g) {
    print "$ARGV: report_trace(..., $1)\n" if $1 < 1000;
  }' $(find jpeg app tools bench fuzz -name '*.cpp' -o -name '*.h'))
if [ -n "$bare" ]; then
  echo "Engine messages raised by number:"
  echo "$bare"
  status=1
fi
exit $status

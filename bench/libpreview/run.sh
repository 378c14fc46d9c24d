#!/usr/bin/env bash
# A click on a library tile to the library preview's first picture of a 1080p H.264 MP4 (made
# once under the build folder), offscreen, beside File > Open of the same file to its picture.
# Usage: bench/libpreview/run.sh [build dir] [clicks]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
clicks=${2:-12}
cmake --build "$build" --target libpreview_bench > /dev/null
file=$("$root/bench/make-joined-media.sh" "$build" libpreview_1080p.mp4 150 mp4)
cat "$file" > /dev/null  # every click reads from the page cache
QT_QPA_PLATFORM=offscreen "$build/bin/libpreview_bench" "$file" "$clicks" 2> >(grep -v "This plugin does not support" >&2)

#!/usr/bin/env bash
# A fresh clone's build timed as a new user meets it: clone, scripts/build (configure and build),
# the build folder's size, then one workspace source file edited and rebuilt. With SUITE=1 the
# rest of scripts/test follows (include check, test media, fuzz, every test), timed as well.
# The compiler cache is off, so every figure is the compilers' own work. CPU time (user+sys of
# every process the step ran) is the figure to compare on a busy machine; the wall time goes with
# the load average at the step's start.
#
# Usage: bench/build/measure.sh REPO BRANCH DIR [JOBS]   (JOBS: 4)
#   taskset -c 0,1 bench/build/measure.sh ... 2     the build on two cores
#   FIXTURES=/path/to/fixtures  links that media instead of generating it (SUITE=1)
#   KEEP=1  keeps DIR afterwards
set -euo pipefail
repo=${1:?usage: measure.sh REPO BRANCH DIR [JOBS]}
branch=${2:?usage: measure.sh REPO BRANCH DIR [JOBS]}
dir=${3:?usage: measure.sh REPO BRANCH DIR [JOBS]}
jobs=${4:-4}
export CCACHE_DISABLE=1 VANTOREL_JOBS=$jobs

step() {  # step NAME command...: prints wall, CPU and load for one step
  local name=$1; shift
  local load; load=$(cut -d' ' -f1-3 /proc/loadavg)
  local out; out=$(mktemp)
  local status=0
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" || status=$?
  # A failed command puts its exit status on a line of its own before the times.
  read -r wall user sys < <(tail -1 "$out"); rm -f "$out"
  printf '%-10s wall %7.1f s  cpu %7.1f s (user %.1f + sys %.1f)  load at start %s\n' \
    "$name" "$wall" "$(echo "$user + $sys" | bc)" "$user" "$sys" "$load" | tee -a "$dir.result"
  return $status
}

rm -rf "$dir" "$dir.result"
git clone -q --branch "$branch" "$repo" "$dir"
echo "$(git -C "$dir" log -1 --format='%h %s' | cut -c1-80)  jobs $jobs  $(nproc) cores visible" | tee "$dir.result"
# No launcher: a compiler cache would hide the compile cost. mold finishes its work in a child it
# does not wait for, so its CPU time is counted only when it links without forking.
configure=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
# The flag goes with mold's own switch: CMake's compiler check links before the project asks for mold.
if command -v mold > /dev/null; then configure+=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=mold -Wl,--no-fork"); fi
step build "$dir/scripts/build" "${configure[@]}" > "$dir.build.log" 2>&1
echo "targets  $(grep -c '^\[' "$dir.build.log" || true) steps; warnings $(grep -c 'warning:' "$dir.build.log" || true)" | tee -a "$dir.result"
echo "size     build $(du -sh "$dir/build" | cut -f1), test programs $(du -sh "$dir/build/tests" | cut -f1), objects+libraries $(du -ch $(find "$dir/build" -name '*.o' -o -name '*.a' -o -name '*.dwo' -o -name '*.gch') | tail -1 | cut -f1)" | tee -a "$dir.result"

# One edit of a workspace source: the file recompiled, the library and its programs relinked.
file="$dir/workspace/ViewMenus.cpp"
echo "// edited" >> "$file"
step edit cmake --build "$dir/build" --parallel "$jobs" > "$dir.edit.log" 2>&1
echo "edit     $(grep -c '^\[' "$dir.edit.log" || true) steps" | tee -a "$dir.result"
git -C "$dir" checkout -q -- workspace/ViewMenus.cpp
step restore cmake --build "$dir/build" --parallel "$jobs" > /dev/null 2>&1

if [ "${SUITE:-0}" = 1 ]; then
  if [ -n "${FIXTURES:-}" ]; then ln -s "$FIXTURES" "$dir/build/fixtures"; fi
  step checkinc "$dir/scripts/check-includes" "$dir/build"
  step fixtures "$dir/scripts/gen-fixtures.sh" "$dir/build/fixtures"
  step fuzz "$dir/scripts/fuzz" "$dir/build" > "$dir.fuzz.log" 2>&1
  ( cd "$dir/build" && step ctest ctest --output-on-failure --parallel "$jobs" --timeout 300 > "$dir.ctest.log" 2>&1 ) || true
  tail -3 "$dir.ctest.log" | tee -a "$dir.result"
fi
if [ "${KEEP:-0}" != 1 ]; then rm -rf "$dir/build"; fi
echo "results in $dir.result"

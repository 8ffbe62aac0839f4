#!/usr/bin/env bash
# Sets up, builds and runs the tests, stage by stage:
#   bash scripts/test.sh                  every stage, in the order --list shows (CI)
#   bash scripts/test.sh unit packages    only these stages (still in that order)
#   bash scripts/test.sh --list           the stages and what each checks
# A stage that needs the Release build makes it first (Ninja builds only what
# changed). clean-roots checks the packages the packages stage wrote, and
# arm64-packages the arm64 build's. STERNHALL_CTEST_ARGS narrows the unit
# stage, e.g. STERNHALL_CTEST_ARGS="-R lv2". The benchmarks have a build of
# their own (scripts/bench.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source scripts/portable/roots.sh

STAGES=(parse unit hosts install packages clean-roots leaks arm64 arm64-packages sanitize)

describe() {
  case "$1" in
    parse) echo "every shell script parses (some run only on a machine without caches)" ;;
    unit) echo "the Release build, then the CTest tests but the hosts': unit and GUI tests under Xvfb, the VST3 through a VST3 host, the LV2 through lilv, the CLAP, the real-time checks, the Standalone and the desktop" ;;
    hosts) echo "the real hosts users play through (CTest label hosts): Ardour 7.3 with the VST3 and the LV2, Audacity 3.2, Qtractor with the CLAP and the LV2, Carla 2.5.9 with the VST3 and the LV2, jalv, mod-host, PipeWire's filter-chain, GStreamer, lv2apply, ecasound, guitarix, MusE" ;;
    install) echo "an install into a throw-away home, and the installed bundles loaded" ;;
    packages) echo "the .deb and the tarball: files, lintian, exports, lv2_validate, install.sh" ;;
    clean-roots) echo "the packages in clean Debian 11 and Debian 13 roots" ;;
    leaks) echo "editors opened and closed while audio runs, under valgrind" ;;
    arm64) echo "the same build for 64-bit ARM, its window-free tests under qemu, the demo across architectures" ;;
    arm64-packages) echo "the arm64 .deb and tarball, checked alike and in clean Debian 11 and 13 arm64 roots" ;;
    sanitize) echo "a ThreadSanitizer build of the threaded tests (the LV2's window against its audio thread among them) and short fuzz runs (scripts/sanitize.sh)" ;;
  esac
}

usage() { echo "usage: test.sh [--list] [stage ...]" >&2; exit 2; }

if [ "${1:-}" = --list ]; then
  for stage in "${STAGES[@]}"; do printf '%-15s %s\n' "$stage" "$(describe "$stage")"; done
  exit 0
fi

declare -A WANTED=()
for arg in "$@"; do
  [ -n "$(describe "$arg")" ] || { echo "test.sh: no stage named \"$arg\" (see --list)" >&2; usage; }
  WANTED[$arg]=1
done
wanted() { [ ${#WANTED[@]} -eq 0 ] || [ -n "${WANTED[$1]:-}" ]; }

# HOME decides the preset folder: the tests get a throw-away one.
TEST_HOME="$(mktemp -d)"
XVFB_PID=""
ROOTS_PID=""
SIDE_PID=""
CARLA_PID=""
# A background job and everything it started.
kill_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
cleanup() {
  print_times
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -z "$ROOTS_PID" ] || kill_tree "$ROOTS_PID"
  [ -z "$SIDE_PID" ] || kill_tree "$SIDE_PID"
  [ -z "$CARLA_PID" ] || kill_tree "$CARLA_PID"
  rm -rf "$TEST_HOME"
}
trap cleanup EXIT

need_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  # Xvfb picks a free display and writes its number once it accepts clients.
  mkfifo "$TEST_HOME/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$TEST_HOME/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  local display_number=""
  read -r display_number <"$TEST_HOME/display" || true
  rm "$TEST_HOME/display"
  [ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display_number"
}

# The roots later stages install into or build against are made in the
# background from setup, below the stages' priority: making them is mostly
# download, unpacking and emulated package scripts on one core, done while
# the stages before them run. A stage that needs a root waits for it
# (make-root.sh's lock) or makes it itself if this failed.
start_roots_early() {
  [ "$(root_mode)" = portable ] || return 0
  local recipes=()
  if wanted clean-roots; then
    run_root bullseye; recipes+=("${RUN_ROOT[*]@Q}")
    run_root trixie; recipes+=("${RUN_ROOT[*]@Q}")
  fi
  if wanted arm64 || wanted arm64-packages; then recipes+=("${ARM64_BUILD_ROOT[*]@Q}"); fi
  if wanted arm64-packages; then
    run_root bullseye --arch arm64; recipes+=("${RUN_ROOT[*]@Q}")
    run_root trixie --arch arm64; recipes+=("${RUN_ROOT[*]@Q}")
  fi
  [ ${#recipes[@]} -gt 0 ] || return 0
  # Below the stages' priority, above the sanitizer builds'.
  (
    renice -n 10 -p "$BASHPID" >/dev/null
    for recipe in "${recipes[@]}"; do
      eval "make_root $recipe" || echo "making a root failed: $recipe"
    done
  ) >"$TEST_HOME/roots.log" 2>&1 &
  ROOTS_PID=$!
  echo "setup: making ${#recipes[@]} roots in the background"
}
finish_roots_early() {
  [ -n "$ROOTS_PID" ] || return 0
  wait "$ROOTS_PID" || true
  ROOTS_PID=""
  if [ -s "$TEST_HOME/roots.log" ]; then echo "the roots made in the background said:"; cat "$TEST_HOME/roots.log"; fi
}
# portable unless STERNHALL_NATIVE=1 (configure.sh falls back by itself when
# the mirror has no Debian 11, and then nothing here is needed either).
root_mode() { if [ "${STERNHALL_NATIVE:-0}" = 1 ]; then echo native; else echo portable; fi; }

BUILT=0
need_release_build() {
  [ "$BUILT" = 0 ] || return 0
  BUILT=1
  # STERNHALL_REQUIRE_CLAP=1 (CI) fails the build rather than skip the CLAP.
  bash scripts/configure.sh -DSTERNHALL_REQUIRE_CLAP="${STERNHALL_REQUIRE_CLAP:-0}"
  # The build runs the plug-in (JUCE writes the LV2 manifest and the VST3
  # moduleinfo.json that way, our extras step the LV2 presets); it must leave
  # the builder's home alone under Ninja as under Makefiles.
  local build_home
  build_home="$(mktemp -d)"
  HOME="$build_home" cmake --build build -j"$JOBS"
  if [ -n "$(ls -A "$build_home")" ]; then
    echo "the build wrote into HOME:" >&2; find "$build_home" >&2; exit 1
  fi
  rmdir "$build_home"
}

stage_parse() {
  find scripts tests packaging .ci -type f \( -name '*.sh' -o -name run \) -print0 | xargs -0 -n1 bash -n
}

stage_unit() {
  need_release_build
  # shellcheck disable=SC2086 # the arguments are meant to split
  HOME="$TEST_HOME" ctest --test-dir build --output-on-failure -LE hosts ${STERNHALL_CTEST_ARGS:-} 2>&1 | tee "$TEST_HOME/ctest.log"
}

# Each host's test names the host, the step and what it saw when it fails;
# their times show which host costs what.
stage_hosts() {
  need_release_build
  finish_carla_build
  HOME="$TEST_HOME" ctest --test-dir build --output-on-failure -L hosts 2>&1 | tee "$TEST_HOME/ctest-hosts.log"
}

stage_install() {
  need_release_build
  HOME="$TEST_HOME" cmake --build build --target install-plugins
  HOME="$TEST_HOME" build/tools/sternhall-inspect
  [ -f "$TEST_HOME/.lv2/Sternhall Phaser.lv2/manifest.ttl" ] || { echo "the LV2 bundle was not installed" >&2; exit 1; }
  if grep -qx 'STERNHALL_CLAP_BUILT:INTERNAL=ON' build/CMakeCache.txt; then
    [ -f "$TEST_HOME/.clap/Sternhall Phaser.clap" ] || { echo "the CLAP was not installed" >&2; exit 1; }
  fi
}

stage_packages() {
  need_release_build
  bash scripts/package.sh
  bash tests/packaging/check-packages.sh
}

stage_clean-roots() {
  if [ "$(cat build/.sternhall-mode)" = native ]; then
    echo "skipped: a native build's binaries are for this system only"
    [ "${STERNHALL_REQUIRE_PORTABLE:-0}" != 1 ] || { echo "the portable build is required" >&2; exit 1; }
  else
    as_root env HOME="$HOME" bash tests/packaging/check-clean-roots.sh
  fi
}

stage_leaks() {
  need_release_build
  HOME="$TEST_HOME" valgrind --quiet --soname-synonyms=somalloc=NONE --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-mismatched-frees=no --undef-value-errors=no --error-exitcode=3 \
    build/tests/sternhall_tests --gtest_filter='EditorLifetime.*:EditorTest.*'
}

stage_arm64() {
  bash scripts/build-arm64.sh
}

stage_arm64-packages() {
  bash scripts/package.sh --arch arm64
  bash tests/packaging/check-packages.sh --arch arm64
  as_root env HOME="$HOME" bash tests/packaging/check-clean-roots.sh --arch arm64
}

stage_sanitize() {
  if [ -n "$SIDE_PID" ]; then
    finish_sanitizer_builds
    bash scripts/sanitize.sh --fuzz-only
  else
    bash scripts/sanitize.sh
  fi
}

# Wall time of each step, printed as it ends and as a table when the run
# ends, passed or not, so every log shows where the time went.
TIMED_NAMES=()
TIMED_SECONDS=()
CURRENT_STEP=""
CURRENT_START=0
RUN_START=$SECONDS
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
begin_step() { CURRENT_STEP="$1"; CURRENT_START=$SECONDS; }
end_step() {
  local took=$((SECONDS - CURRENT_START))
  TIMED_NAMES+=("$CURRENT_STEP"); TIMED_SECONDS+=("$took")
  echo "-- $CURRENT_STEP: $(minutes "$took")"
  CURRENT_STEP=""
}
print_times() {
  [ $((${#TIMED_NAMES[@]})) -gt 0 ] || [ -n "$CURRENT_STEP" ] || return 0
  echo "Wall time by step:"
  local i
  for i in "${!TIMED_NAMES[@]}"; do printf '  %-16s %8s\n' "${TIMED_NAMES[$i]}" "$(minutes "${TIMED_SECONDS[$i]}")"; done
  [ -z "$CURRENT_STEP" ] || printf '  %-16s %8s  (failed)\n' "$CURRENT_STEP" "$(minutes $((SECONDS - CURRENT_START)))"
  printf '  %-16s %8s\n' total "$(minutes $((SECONDS - RUN_START)))"
}

# When the sanitizer stage runs with others, its two builds start at setup
# in the background at the lowest priority: they take only the CPU the
# other stages leave (while roots are made, tests wait on hosts or windows,
# packages are checked, qemu runs on one core), so they never slow a test.
# The ThreadSanitizer tests run there too, once built (none of them waits
# on a clock); the sanitizer stage then runs the fuzzers at normal priority.
SIDE_START=0
side_by_side() { wanted sanitize && for other in unit arm64; do wanted "$other" && return 0; done; return 1; }
start_sanitizer_builds() {
  side_by_side || return 0
  SIDE_START=$SECONDS
  nice -n 19 bash scripts/sanitize.sh --early >"$TEST_HOME/sanitizer-builds.log" 2>&1 &
  SIDE_PID=$!
  echo "setup: the sanitizer builds started in the background"
}
# Waits for a job started in the background from setup at START and says
# how long it took in all and how long it was waited for here; its status.
wait_background() {
  local pid="$1" start="$2" what="$3" status=0 waited=$SECONDS
  wait "$pid" || status=$?
  echo "-- $what (in the background from setup, $(minutes $((SECONDS - start))) in all, $(minutes $((SECONDS - waited))) waited for here):"
  return "$status"
}
finish_sanitizer_builds() {
  [ -n "$SIDE_PID" ] || return 0
  local status=0
  wait_background "$SIDE_PID" "$SIDE_START" "the sanitizer builds and ThreadSanitizer tests" || status=$?
  SIDE_PID=""
  grep -E '^== |^\[  (PASSED|FAILED|SKIPPED) |^ThreadSanitizer tests passed' "$TEST_HOME/sanitizer-builds.log" || true
  tail -n 5 "$TEST_HOME/sanitizer-builds.log"
  [ "$status" -eq 0 ] || { cat "$TEST_HOME/sanitizer-builds.log"; echo "the sanitizer builds failed (status $status)" >&2; exit "$status"; }
}

# Carla, a host the hosts stage drives, is built from its snapshot in the
# background from setup, below the stages' priority and above the sanitizer
# builds'; the hosts stage waits for it. Where it fails, the Carla test says so.
CARLA_START=0
start_carla_build() {
  wanted hosts || return 0
  CARLA_START=$SECONDS
  nice -n 10 bash scripts/build-carla.sh >"$TEST_HOME/carla-build.log" 2>&1 &
  CARLA_PID=$!
  echo "setup: Carla's build started in the background"
}
finish_carla_build() {
  [ -n "$CARLA_PID" ] || return 0
  wait_background "$CARLA_PID" "$CARLA_START" "Carla's build" || echo "Carla's build failed:"
  CARLA_PID=""
  tail -n 5 "$TEST_HOME/carla-build.log"
}

BOOTSTRAPPED=0
for stage in "${STAGES[@]}"; do
  wanted "$stage" || continue
  if [ "$stage" != parse ] && [ "$BOOTSTRAPPED" = 0 ]; then
    begin_step setup
    bash scripts/bootstrap.sh --test-hosts
    # The builds run the plug-in (JUCE writes the LV2 window's Turtle from
    # an editor), and the GUI tests open windows.
    need_display
    start_roots_early
    start_carla_build
    start_sanitizer_builds
    BOOTSTRAPPED=1
    end_step
  fi
  echo "== $stage: $(describe "$stage")"
  begin_step "$stage"
  "stage_$stage"
  end_step
done
finish_roots_early

echo "All selected test stages passed."
for log in "$TEST_HOME/ctest.log" "$TEST_HOME/ctest-hosts.log"; do
  [ -f "$log" ] || continue
  echo "CTest summary ($(basename "$log" .log)):"
  grep "tests passed" "$log"
done

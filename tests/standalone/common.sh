# Helpers shared by the Standalone checks (sourced, not run).

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Whether a top-level window's title starts with $1. The listing is read
# whole first: "xwininfo | grep -q" could end xwininfo early, which pipefail
# counts as a failure.
has_window() {
  local windows
  windows="$(xwininfo -root -tree 2>/dev/null || true)"
  grep -qF "\"$1" <<<"$windows"
}

# Whether process $1 runs. A child that has exited stays a zombie until
# waited for: that counts as gone.
running() { [ -e "/proc/$1" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]; }

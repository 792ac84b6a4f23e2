# shellcheck shell=bash
# Shared by the scripts in this folder. Source it; it changes to the repository root.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

say() { printf '[ruvo] %s\n' "$*"; }
fail() { printf '[ruvo] error: %s\n' "$*" >&2; exit 1; }

# Every scripts/packages/*.txt lists Debian packages, one per line; '#' starts a comment.
wanted_packages() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' scripts/packages/*.txt | grep -v '^$' | sort -u
}

# Installs the packages that are not installed yet, and says which.
install_packages() {
  local missing=()
  while read -r pkg; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < <(wanted_packages)
  if [ ${#missing[@]} -eq 0 ]; then
    say "all Debian packages present"
    return
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "need root or sudo to install: ${missing[*]}"
    sudo="sudo"
  fi
  say "installing ${#missing[@]} packages: ${missing[*]}"
  # Packages of another architecture (wine32:i386) need it added before the package lists load.
  local arch
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [ "$arch" != "$(dpkg --print-architecture)" ]; then
      say "adding the $arch architecture"
      $sudo dpkg --add-architecture "$arch"
    fi
  done
  # apt's own output (a few thousand lines on a fresh machine) goes to a log that is shown when it
  # fails; the console gets one line.
  local log
  log=$(mktemp)
  if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1 ||
    ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "apt-get could not install: ${missing[*]}"
  fi
  say "installed ${#missing[@]} packages"
  rm -f "$log"
}

jobs() { nproc 2>/dev/null || echo 2; }

# ccache speeds up rebuilds where it is installed; a fresh machine builds without it.
launcher_options() {
  if command -v ccache >/dev/null; then
    printf '%s\n' -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
  fi
}

configure_preset() {
  local preset="$1"
  local options
  mapfile -t options < <(launcher_options)
  cmake --preset "$preset" "${options[@]}" >/dev/null || fail "configure failed for preset $preset"
}

build_preset() {
  local preset="$1"
  say "configuring and building preset $preset"
  configure_preset "$preset"
  cmake --build --preset "$preset" -j "$(jobs)" || fail "build failed for preset $preset"
}

# timed_step "WHAT" COMMAND...: runs one long step between a start line and an end line with its
# duration, so a log shows where the time went; a failing step names itself and stops the script.
timed_step() {
  local what="$1"
  shift
  local start=$SECONDS
  say "== $what"
  "$@" || fail "$what failed after $((SECONDS - start)) s"
  say "== $what: done in $((SECONDS - start)) s"
}

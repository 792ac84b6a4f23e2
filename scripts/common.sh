# Shared by scripts/run and scripts/test. Source it; it changes to the repository root.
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
  say "installing: ${missing[*]}"
  # Packages of another architecture (wine32:i386) need it added before the package lists load.
  local arch
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [ "$arch" != "$(dpkg --print-architecture)" ]; then
      say "adding the $arch architecture"
      $sudo dpkg --add-architecture "$arch"
    fi
  done
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || fail "apt-get could not install: ${missing[*]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build_preset() {
  local preset="$1"
  say "configuring and building preset $preset"
  cmake --preset "$preset" >/dev/null || fail "configure failed for preset $preset"
  cmake --build --preset "$preset" -j "$(jobs)" || fail "build failed for preset $preset"
}

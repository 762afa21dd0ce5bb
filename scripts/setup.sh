# Sourced by ./check and ./play: installs every Debian package the project
# needs (and nothing from anywhere else), then offers build helpers.

QEL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libjpeg62-turbo-dev zlib1g-dev libpng-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libcairo2-dev
  clang libclang-rt-14-dev
  xvfb xauth
  palapeli-data mate-backgrounds
)

qel_install_packages() {
  local missing=()
  local pkg
  for pkg in "${QEL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: packages missing (${missing[*]}) and neither root nor sudo is available" >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

qel_jobs() {
  nproc 2>/dev/null || echo 4
}

# qel_build <preset> [target...]: configures (once) and builds one preset,
# everything or only the targets named.
qel_build() {
  local preset=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(qel_jobs)" "${targets[@]}"
}

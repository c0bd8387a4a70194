# Shared by ./run and ./test: install what is missing, configure and build.
set -euo pipefail

TD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TD_PRESET="${TD_PRESET:-release}"
TD_BUILD="$TD_ROOT/build/$TD_PRESET"

td_packages=(
    build-essential cmake ninja-build pkg-config ccache
    libpugixml-dev rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev
    libfreetype-dev libstb-dev libcurl4-openssl-dev libsqlite3-dev libmicrohttpd-dev libpq-dev
    fonts-dejavu-core
    libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
    libmpg123-dev libmp3lame-dev
    xvfb xauth xdotool
    clang-format
)

td_install_missing() {
    local missing=()
    for p in "${td_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

td_build() {
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    export CCACHE_DIR="${CCACHE_DIR:-$TD_ROOT/build/.ccache}"
    if [ ! -f "$TD_BUILD/build.ninja" ]; then
        cmake --preset "$TD_PRESET" -S "$TD_ROOT" >/dev/null
    fi
    cmake --build "$TD_BUILD" -j "$jobs" "$@"
}

# Shared by tools/run and tools/test: installs what the build needs and
# configures and builds one build folder. Sourced, not run.

VSN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and the benchmarks need. The tests'
# offscreen SDL window reaches Mesa's llvmpipe through EGL (libegl-mesa0).
VSN_PACKAGES=(cmake make g++ pkg-config python3
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl1 libegl-mesa0 libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libbenchmark-dev libjpeg-dev ffmpeg lame sox)
# What the fuzz targets add (tools/fuzz and tools/test): clang and its libFuzzer runtime.
VSN_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# What tools/format and the format check of tools/test add.
VSN_FORMAT_PACKAGES=(clang-format)
# What the Windows build adds (tools/build-windows): the mingw-w64 cross
# compilers, nasm for FFmpeg's and libjpeg-turbo's assembly, dpkg-dev to unpack
# the source packages, wine and Xvfb to run the tests.
VSN_WIN_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools nasm dpkg-dev wine wine64 xvfb xauth zip unzip ninja-build bc)

# vsn_install_packages [extra packages...]: the build's packages and any extra ones.
vsn_install_packages() {
  local missing=() wanted=("${VSN_PACKAGES[@]}" "$@")
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    for p in cmake pkg-config; do
      command -v "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ] || ! pkg-config --exists sdl2 libavformat libavcodec libswscale; then
      echo "This system has no apt-get. Install these (Debian names) and run again:" >&2
      echo "  ${wanted[*]}" >&2
      exit 1
    fi
    return 0
  fi
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Not root and no sudo: install these packages and run again:" >&2
      echo "  ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q || true
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The jobs of a build or a test run: every CPU, or VSN_JOBS on a shared machine.
vsn_jobs() { echo "${VSN_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }

# vsn_build DIR [--target NAME] [cmake options...]: configures DIR once, then
# builds it: every target, or only NAME.
vsn_build() {
  local dir=$1; shift
  local target=()
  if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VSN_ROOT" -B "$dir" "$@" || exit 1
  fi
  cmake --build "$dir" -j "$(vsn_jobs)" "${target[@]}" || exit 1
}

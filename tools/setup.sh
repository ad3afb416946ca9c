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
  local installed=$?
  # The downloaded packages are kept by apt for a reinstall that a machine
  # used once never makes.
  if vsn_lean_disk; then "${sudo[@]}" apt-get clean; fi
  return $installed
}

# Whether the run keeps the disk lean (VSN_LEAN_DISK=1, as CI's run does): the
# downloaded packages go once installed, and each build folder once its part
# of tools/test is done, for a machine that keeps nothing after the run.
vsn_lean_disk() { [ "${VSN_LEAN_DISK:-0}" = 1 ]; }

# vsn_drop_build DIR: under VSN_LEAN_DISK=1, removes a build folder that the
# rest of the run does not use again.
vsn_drop_build() {
  vsn_lean_disk || return 0
  rm -rf "$1"
  echo "tools/test: removed $1 (VSN_LEAN_DISK=1)"
}

# vsn_ctest_digest DIR: for each test that failed in DIR's last ctest run, the
# lines of its output that say why (a failed check, a crash, wine-run's and
# wine's words), else its last lines, and its time; then the free disk and
# memory. Printed at the end of a run, where a reader of a long log (or of
# only its end) looks first; each test's whole output stays above it.
vsn_ctest_digest() {
  local dir=$1
  local failed=$dir/Testing/Temporary/LastTestsFailed.log log=$dir/Testing/Temporary/LastTest.log
  [ -s "$failed" ] && [ -f "$log" ] || return 0
  echo "Why the tests of $dir failed, from the log of its last run ($log):"
  awk -v names="$failed" -v most=25 '
    function cut(s) { return length(s) > 200 ? substr(s, 1, 200) " [...]" : s }
    BEGIN {
      while ((getline l < names) > 0) { sub(/^[0-9]+:/, "", l); want[l] = 1 }
    }
    /^[0-9]+\/[0-9]+ Testing: / {
      name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
      cur = (name in want); out = 0; n = 0; k = 0; time = ""; next
    }
    !cur { next }
    /^Output:$/ && !out { out = 1; getline; next }
    out && /^<end of output>$/ { out = 0; next }
    out {
      all[++n] = $0
      if (k < 6 && $0 ~ /Failure$|[Ee]rror|wine-run:|^err:|Expected|Which is:|Value of:|Actual:|[Ee]xception|[Ss]ignal|[Cc]rash|[Ff]ault|[Tt]imed? ?out|cannot|[Uu]nable|no offscreen/)
        keep[++k] = $0
      next
    }
    /^Test time = / { time = $0; sub(/^Test time = */, "", time); next }
    /^Test (Failed|Passed)/ {
      if (shown++ < most) {
        printf "  %s (%s):\n", name, time
        if (n == 0) print "      (it printed nothing)"
        else if (k > 0) for (i = 1; i <= k; i++) print "      " cut(keep[i])
        else for (i = (n > 6 ? n - 5 : 1); i <= n; i++) print "      " cut(all[i])
      }
      cur = 0
    }
    END { if (shown > most) printf "  ... and %d more (the whole output of each is above)\n", shown - most }
  ' "$log"
  echo "  free: $(df -Pk "$dir" /tmp 2>/dev/null | awk 'NR > 1 && !seen[$6]++ { printf "%s%d MB on %s", sep, $4 / 1024, $6; sep = ", " }');" \
    "memory: $(awk '/^MemAvailable:/ { printf "%d MB", $2 / 1024 }' /proc/meminfo 2>/dev/null) available"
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

#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages) when it is missing. Quick when all
# is present. Packages are installed without their recommendations, so everything a tool only
# recommends but the tests need is named here too.
#   --clang   also the clang tool chain with the libFuzzer runtime (tools/fuzz.sh, build-clang)
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  # lld links the program with the functions a short batch job runs side by side
  lld
  libgtest-dev libgmock-dev googletest
  libcairo2-dev libfontconfig-dev libsdl2-dev
  # the fonts Cairo draws text with, and fontconfig's tools, which keep their cache at install
  # (without it every test process scans the font folders again)
  fonts-liberation fonts-dejavu-core fontconfig
  # the display the window tests run on (xvfb-run needs xauth, which xvfb only recommends), and
  # xwd, which captures it for the tests that compare it with the program's screen
  xvfb xauth x11-apps
  # xdotool sends the journeys' mouse and keys as real X input (XTest); the journeys read their
  # captures from the server through Xlib
  xdotool libx11-dev
  # xmodmap gives the journeys' keyboard map keys for letters beyond ASCII before they are typed
  x11-xserver-utils
  # xclip reads what the program offers on the X clipboard (pictures copied from its windows)
  xclip
  # the independent simulators the reference tests compare with (analog; gate-level logic)
  ngspice
  iverilog
  # wmf2svg reads our metafiles; libwmf finds its fonts in fonts-urw-base35, only recommended
  libwmf-bin fonts-urw-base35
  # pdfinfo and pdftoppm read our printed pages
  poppler-utils
  # configparser reads the settings file in the settings tests
  python3
  # the Fourier transform the DSP pass and the Laplace sources use
  libfftw3-dev
  # the static archives the Release program links instead of shared libraries (cairo's and
  # fontconfig's own dependencies, named so that the link does not rest on what they pull in)
  libpng-dev zlib1g-dev libexpat1-dev libbrotli-dev
  # GNU time: the digital benchmark reads each run's CPU time and peak memory through it
  time
  # strace watches the order of a batch run's disk syncs and renames (core tests)
  strace
)
for a in "$@"; do
  case "$a" in
    # the sanitizer and fuzzer runtimes are only recommended by clang; llvm-14 symbolizes reports
    --clang) PACKAGES+=(clang libclang-rt-14-dev llvm-14) ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Another package install (on a fresh machine, its own updates at boot) may hold the package
# manager's locks: they are waited for, up to this many seconds, rather than failed on at once.
LOCK_WAIT=600
LOCK_POLL=3

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  echo "(if another package install holds the package manager's lock, this waits up to $LOCK_WAIT s for it)"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  APT=($SUDO apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT")
  # The lock of the package lists, which an update takes, is not covered by that option in every
  # apt: the update is tried again while another one holds it.
  waited=0
  until out=$("${APT[@]}" update -qq 2>&1); do
    if ! grep -q "Could not get lock" <<<"$out" || ((waited >= LOCK_WAIT)); then
      echo "$out" >&2
      exit 100
    fi
    if ((waited == 0)); then echo "Waiting for another package install to release its lock ..."; fi
    sleep "$LOCK_POLL"
    waited=$((waited + LOCK_POLL))
  done
  if [ -n "$out" ]; then echo "$out"; fi
  "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# Shared by scripts/run and scripts/test: set-up, build folder, headless detection.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BRENLOW_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

# No display: SDL's offscreen driver on Mesa's software renderer.
use_headless_if_no_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
    export LIBGL_ALWAYS_SOFTWARE=1
    return 0
  fi
  return 1
}

configure_and_build() {
  bash "$root/scripts/setup"
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build_dir" -j "$jobs"
}

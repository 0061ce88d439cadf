# Runs Windows programs under Wine without a desktop: an Xvfb display of its own, Mesa's software
# renderer, and a Wine prefix kept in build-cache/windows/wine (made on first use, about 20 s), with
# a persistent wineserver so that each program starts in a fraction of a second. Sourced by
# scripts/windows after $root is set; wine_start sets it all up, wine_stop (on exit) ends it.

wine_prefix="$root/build-cache/windows/wine"
wine_xvfb_pid=""

wine_start() {
  export WINEPREFIX="$wine_prefix" WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer: nothing here needs .NET or HTML, and a fresh prefix would ask for them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LIBGL_ALWAYS_SOFTWARE=1
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  # Xvfb picks a free display number and writes it to the descriptor it is given.
  local fifo
  fifo="$(mktemp -u "${TMPDIR:-/tmp}/brenlow-xvfb-XXXXXX")"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  local number
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "${number:-}" ]; then
    echo "FAIL: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
  mkdir -p "$wine_prefix"
  # The server stays until wine_stop (it says so with status 2 when one already runs).
  wineserver -p || [ $? -eq 2 ]
  if [ ! -f "$wine_prefix/system.reg" ]; then
    echo "Making the Wine prefix $wine_prefix"
    wineboot --init >/dev/null 2>&1
  fi
  # Without a window manager, a managed window waits for one on closing.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

wine_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}

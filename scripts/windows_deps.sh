# The libraries of the Windows build, cross-compiled with mingw-w64 from Debian's own source packages at the
# versions the Linux build uses, all static, into one prefix that the CMake toolchain file
# (cmake/mingw-w64-x86_64.cmake) points at. Sourced by scripts/windows, which sets $root first.
#
# The prefix is rebuilt only when its stamp differs: the source versions, this file, the toolchain file and
# the compiler's version.

deps_cache="$root/build-cache/windows"
deps_prefix="$deps_cache/deps"
deps_work="$deps_cache/work"
deps_apt="$deps_cache/apt"
deps_triple=x86_64-w64-mingw32
deps_toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps_jobs="$(nproc 2>/dev/null || echo 2)"

# Source package, and the binary package of the Linux build whose version it must match.
deps_packages=(
  "zlib zlib1g-dev"
  "libpng1.6 libpng-dev"
  "freetype libfreetype-dev"
  "libsdl2 libsdl2-dev"
  "bullet libbullet-dev"
  "assimp libassimp-dev"
  "libepoxy libepoxy-dev"
  "googletest libgtest-dev"
)

# Prints the machine's Debian archive entries (from /etc/apt/sources.list and sources.list.d, one-line and
# deb822 forms) as deb-src lines. Only entries for this release's suites are taken, so other vendors'
# repositories are left out.
deps_source_lines() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  local f
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  for f in "${files[@]}"; do
    case "$f" in
      *.sources)
        awk -v codename="$codename" '
          function flush(   n, i, j, k, uris, suites, opts) {
            if (types ~ /(^| )deb( |$)/ && enabled != "no" && uri != "" && suite != "") {
              opts = (signed != "") ? "[signed-by=" signed "] " : ""
              n = split(uri, uris, " "); k = split(suite, suites, " ")
              for (i = 1; i <= n; i++)
                for (j = 1; j <= k; j++)
                  if (suites[j] == codename || index(suites[j], codename "-") == 1)
                    print "deb-src " opts uris[i] " " suites[j] " " comps
            }
            types = uri = suite = comps = signed = enabled = ""
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { next }
          {
            key = tolower($1); sub(/:$/, "", key)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value); gsub(/[ \t]+/, " ", value)
            if (key == "types") types = value
            else if (key == "uris") uri = value
            else if (key == "suites") suite = value
            else if (key == "components") comps = value
            else if (key == "signed-by" && value ~ /^\//) signed = value
            else if (key == "enabled") enabled = tolower(value)
          }
          END { flush() }' "$f"
        ;;
      *)
        awk -v codename="$codename" '
          $1 == "deb" {
            line = $0; sub(/^deb[ \t]+/, "", line)
            opts = ""
            if (line ~ /^\[/) { opts = line; sub(/\].*/, "] ", opts); sub(/^\[[^]]*\][ \t]*/, "", line) }
            split(line, w, /[ \t]+/)
            if (w[2] == codename || index(w[2], codename "-") == 1) print "deb-src " opts line
          }' "$f"
        ;;
    esac
  done
}

# apt-get with a configuration of its own: its own sources list, package lists and downloads, so the
# machine's apt state is not touched.
deps_apt_options() {
  deps_apt_args=(
    -o "Dir::Etc::SourceList=$deps_apt/sources.list"
    -o "Dir::Etc::SourceParts=$deps_apt/sources.list.d"
    -o "Dir::State=$deps_apt/state"
    -o "Dir::Cache=$deps_apt/cache"
    -o "Debug::NoLocking=1"
  )
  # As root, apt's unprivileged downloader cannot write to a folder of root's.
  if [ "$(id -u)" -eq 0 ]; then deps_apt_args+=(-o APT::Sandbox::User=root); fi
}
deps_apt_get() {
  deps_apt_options
  apt-get "${deps_apt_args[@]}" "$@"
}
deps_apt_get_cache() {
  deps_apt_options
  apt-cache "${deps_apt_args[@]}" "$@"
}

deps_apt_prepare() {
  mkdir -p "$deps_apt/sources.list.d" "$deps_apt/state/lists/partial" "$deps_apt/cache/archives/partial"
  deps_source_lines > "$deps_apt/sources.list.new"
  if [ ! -s "$deps_apt/sources.list.new" ]; then
    echo "No Debian archive found in the machine's apt sources to fetch source packages from" >&2
    return 1
  fi
  # The lists are read again only when the sources changed or they are a day old.
  if cmp -s "$deps_apt/sources.list.new" "$deps_apt/sources.list" &&
    [ -n "$(find "$deps_apt/state/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
    rm -f "$deps_apt/sources.list.new"
    return 0
  fi
  mv "$deps_apt/sources.list.new" "$deps_apt/sources.list"
  deps_apt_get update -qq
}

# The version of a source package the Linux build has installed (empty when it is not installed).
deps_linux_version() {
  dpkg-query -W -f='${db:Status-Abbrev} ${source:Version}' "$1" 2>/dev/null | awk '$1 == "ii" { print $2 }'
}

# The versions of a source package worth building, best first: the Linux build's when the archive still has
# it; else, when stable updates have replaced it, the archive's versions of the same upstream release, newest
# first (a mirror may lack the newest's files); else (not installed) the archive's versions, newest first.
deps_source_versions() {
  local name="$1" wanted="$2"
  local versions
  versions="$(deps_apt_get_cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u)"
  if [ -n "$wanted" ] && grep -qxF "$wanted" <<<"$versions"; then
    echo "$wanted"
    return 0
  fi
  local v
  for v in $versions; do
    if [ -z "$wanted" ] || [ "${v%-*}" = "${wanted%-*}" ]; then echo "$v"; fi
  done | sort -r -V
}

# Fetches and unpacks a source package (Debian's patches applied) into $deps_work/<name>, trying the versions
# best first; prints the version fetched.
deps_fetch() {
  local name="$1" wanted="$2"
  local dir="$deps_work/$name" fetch="$deps_work/fetch-$name" version
  # Unpacked by a build that was stopped later: used as it is.
  if [ -f "$dir.fetched" ] && [ -d "$dir" ]; then
    cat "$dir.fetched"
    return 0
  fi
  for version in $(deps_source_versions "$name" "$wanted"); do
    rm -rf "$dir" "$fetch"
    mkdir -p "$fetch"
    if (cd "$fetch" && deps_apt_get source -qq "$name=$version" >"$fetch.log" 2>&1); then
      mv "$(find "$fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
      rm -rf "$fetch" "$fetch.log"
      echo "$version" >"$dir.fetched"
      echo "$version"
      return 0
    fi
  done
  # Some mirrors lack a package's Debian part while holding its upstream tarball: that tarball, checked against
  # the hash apt has for it, is the same version without Debian's patches.
  for version in $(deps_source_versions "$name" "$wanted"); do
    if deps_fetch_upstream "$name" "$version" "$dir" "$fetch"; then
      echo "$version" >"$dir.fetched"
      echo "upstream source only: Debian's own part could not be fetched" >"$dir.upstream-only"
      echo "$version"
      return 0
    fi
  done
  echo "Could not fetch the source of $name ${wanted:-}:" >&2
  cat "$fetch.log" >&2 2>/dev/null || true
  return 1
}

# Fetches only the upstream tarball of a source package with apt's own downloader (which checks its hash) and
# unpacks it into the given folder.
deps_fetch_upstream() {
  local name="$1" version="$2" dir="$3" fetch="$4" line uri file hash
  rm -rf "$dir" "$fetch.upstream"
  mkdir -p "$fetch.upstream"
  line="$(deps_apt_get source --print-uris -qq "$name=$version" 2>/dev/null | grep "\.orig\.tar\." | head -n 1)"
  [ -n "$line" ] || return 1
  read -r uri file _ hash <<<"$line"
  uri="${uri//\'/}"
  /usr/lib/apt/apt-helper download-file "$uri" "$fetch.upstream/$file" "$hash" >>"$fetch.log" 2>&1 || return 1
  tar -xf "$fetch.upstream/$file" -C "$fetch.upstream" || return 1
  mv "$(find "$fetch.upstream" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
  rm -rf "$fetch.upstream"
}

# CMake for mingw-w64 against the prefix, static.
deps_cmake() {
  local src="$1" build="$2"
  shift 2
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$deps_toolchain" \
    -DBRENLOW_WINDOWS_PREFIX="$deps_prefix" \
    -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -Wno-dev "$@" >"$build.configure.log"
}

deps_build_zlib() {
  local src="$deps_work/zlib" build="$deps_work/zlib-build"
  deps_cmake "$src" "$build"
  cmake --build "$build" -j "$deps_jobs" --target zlibstatic >/dev/null
  # zlib's Debian source has no win32/ folder, and its CMake install wants the DLL too: the static
  # library and headers go in by hand, under the names other builds look for.
  install -D -m 644 "$build/libzlibstatic.a" "$deps_prefix/lib/libz.a"
  install -D -m 644 "$src/zlib.h" "$deps_prefix/include/zlib.h"
  install -D -m 644 "$build/zconf.h" "$deps_prefix/include/zconf.h"
  local version
  version="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")"
  mkdir -p "$deps_prefix/lib/pkgconfig"
  cat >"$deps_prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$deps_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

  # Assimp's zip reader needs minizip, which zlib carries in contrib/minizip (the Assimp tarball has its
  # copy removed). Only the reading and writing parts are built, with the Windows file functions.
  local mz="$src/contrib/minizip" mzb="$deps_work/minizip-build"
  mkdir -p "$mzb"
  local c
  for c in ioapi unzip zip iowin32; do
    "$deps_triple-gcc-posix" -O2 -I"$deps_prefix/include" -c "$mz/$c.c" -o "$mzb/$c.o"
  done
  rm -f "$deps_prefix/lib/libminizip.a"
  "$deps_triple-ar" rcs "$deps_prefix/lib/libminizip.a" "$mzb"/*.o
  mkdir -p "$deps_prefix/include/minizip"
  for c in ioapi unzip zip iowin32 crypt; do
    install -m 644 "$mz/$c.h" "$deps_prefix/include/minizip/$c.h"
  done
  cat >"$deps_prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$deps_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: minizip
Description: Minizip zip file manipulation library
Version: $version
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}/minizip
EOF
}

deps_build_libpng() {
  local build="$deps_work/libpng-build"
  deps_cmake "$deps_work/libpng1.6" "$build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  cmake --build "$build" -j "$deps_jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

deps_build_freetype() {
  local build="$deps_work/freetype-build"
  deps_cmake "$deps_work/freetype" "$build" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
  cmake --build "$build" -j "$deps_jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

deps_build_sdl2() {
  local build="$deps_work/libsdl2-build"
  deps_cmake "$deps_work/libsdl2" "$build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
  cmake --build "$build" -j "$deps_jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

deps_build_bullet() {
  local src="$deps_work/bullet" build="$deps_work/bullet-build"
  # One of Debian's patches makes the OpenGL lookup fail for Windows; nothing built here draws.
  deps_cmake "$src" "$build" -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON 2>/dev/null \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON
  cmake --build "$build" -j "$deps_jobs" --target LinearMath BulletCollision BulletDynamics >/dev/null
  local lib
  for lib in LinearMath BulletCollision BulletDynamics; do
    install -D -m 644 "$(find "$build" -name "lib$lib.a" | head -n 1)" "$deps_prefix/lib/lib$lib.a"
  done
  local inc="$deps_prefix/include/bullet"
  mkdir -p "$inc"
  install -m 644 "$src/src/btBulletCollisionCommon.h" "$src/src/btBulletDynamicsCommon.h" "$inc/"
  (cd "$src/src" && find LinearMath BulletCollision BulletDynamics -name '*.h' -exec install -D -m 644 {} "$inc/{}" \;)
  local version
  version="$(cat "$src/VERSION" 2>/dev/null || echo 3)"
  cat >"$deps_prefix/lib/pkgconfig/bullet.pc" <<EOF
prefix=$deps_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: bullet
Description: Bullet Continuous Collision Detection and Physics Library (collision and rigid bodies)
Version: $version
Libs: -L\${libdir} -lBulletDynamics -lBulletCollision -lLinearMath
Cflags: -I\${includedir}/bullet
EOF
}

deps_build_assimp() {
  local src="$deps_work/assimp" build="$deps_work/assimp-build"
  # Debian's build links its own Draco; the Windows build reads FBX only and needs none.
  local patch
  patch="$(grep -il draco "$src"/debian/patches/*.patch "$src"/debian/patches/*.diff 2>/dev/null | head -n 1 || true)"
  if [ -n "$patch" ]; then
    patch -d "$src" -R -p1 -s <"$patch"
  fi
  # utf8cpp's headers were removed from the tarball too; Debian's libutfcpp-dev has them.
  local utf8="$deps_work/utf8cpp-include"
  rm -rf "$utf8"
  mkdir -p "$utf8"
  cp -r /usr/include/utf8cpp/. "$utf8/"
  # Debian builds Assimp without NDEBUG, which keeps its own assertions (ai_assert) on: a file that
  # fails one is refused on Linux, so it must be on Windows too. Optimised, as Debian's is.
  deps_cmake "$src" "$build" \
    -DCMAKE_CXX_FLAGS="-I$utf8" -DCMAKE_C_FLAGS="-I$utf8" \
    -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_FBX_IMPORTER=ON \
    -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_NO_EXPORT=ON \
    -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_TESTS=OFF \
    -DASSIMP_BUILD_DRACO=OFF -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_BUILD_MINIZIP=OFF \
    -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_DOUBLE_PRECISION=OFF \
    -DASSIMP_BUILD_ASSIMP_VIEW=OFF -DASSIMP_INJECT_DEBUG_POSTFIX=OFF -DLIBRARY_SUFFIX=
  cmake --build "$build" -j "$deps_jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

deps_build_libepoxy() {
  local build="$deps_work/libepoxy-build" cross="$deps_work/meson-cross.ini"
  cat >"$cross" <<EOF
[binaries]
c = '$deps_triple-gcc-posix'
cpp = '$deps_triple-g++-posix'
ar = '$deps_triple-ar'
strip = '$deps_triple-strip'
windres = '$deps_triple-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$deps_prefix/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  rm -rf "$build"
  meson setup "$build" "$deps_work/libepoxy" --cross-file "$cross" --prefix "$deps_prefix" \
    --libdir lib --buildtype release --default-library static \
    -Degl=no -Dglx=no -Dx11=false -Dtests=false -Ddocs=false >"$build.configure.log"
  ninja -C "$build" -j "$deps_jobs" >/dev/null
  ninja -C "$build" install >/dev/null
}

deps_build_googletest() {
  local build="$deps_work/googletest-build"
  deps_cmake "$deps_work/googletest" "$build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$build" -j "$deps_jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

# GLM is headers only: Debian's libglm-dev serves as it is, with its CMake package file.
deps_install_glm() {
  mkdir -p "$deps_prefix/include" "$deps_prefix/lib/cmake"
  rm -rf "$deps_prefix/include/glm" "$deps_prefix/lib/cmake/glm"
  cp -r /usr/include/glm "$deps_prefix/include/glm"
  cp -r /usr/share/cmake/glm "$deps_prefix/lib/cmake/glm"
}

deps_stamp_text() {
  local entry name package
  for entry in "${deps_packages[@]}"; do
    read -r name package <<<"$entry"
    echo "$name $(deps_linux_version "$package")"
  done
  echo "glm $(deps_linux_version libglm-dev)"
  echo "utfcpp $(deps_linux_version libutfcpp-dev)"
  echo "$deps_prefix"
  "$deps_triple-g++-posix" --version | head -n 1
  sha256sum "${BASH_SOURCE[0]}" "$deps_toolchain" | awk '{ print $1 }'
}

# Builds the prefix unless its stamp says it is up to date.
build_windows_deps() {
  local stamp="$deps_prefix/.stamp" wanted
  wanted="$(deps_stamp_text)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    echo "Windows libraries up to date in $deps_prefix"
    return 0
  fi
  echo "Building the Windows libraries into $deps_prefix"
  local start=$SECONDS
  # A build that was stopped goes on from the first library it had not finished, if nothing changed.
  local progress="$deps_work/.wanted"
  if [ -f "$progress" ] && [ "$(cat "$progress")" = "$wanted" ]; then
    rm -f "$stamp"
  else
    rm -rf "$deps_prefix" "$deps_work"
    mkdir -p "$deps_prefix/lib/pkgconfig" "$deps_work"
    echo "$wanted" >"$progress"
  fi
  deps_apt_prepare
  local entry name package version wanted
  for entry in "${deps_packages[@]}"; do
    read -r name package <<<"$entry"
    if [ -f "$deps_work/$name.done" ]; then
      echo "  $name $(cat "$deps_work/$name.done") (built before)"
      continue
    fi
    wanted="$(deps_linux_version "$package")"
    version="$(deps_fetch "$name" "$wanted")"
    if [ "$version" = "$wanted" ]; then
      echo "  $name $version"
    else
      echo "  $name $version (the Linux build has ${wanted:-none installed})"
    fi
    case "$name" in
      zlib) deps_build_zlib ;;
      libpng1.6) deps_build_libpng ;;
      freetype) deps_build_freetype ;;
      libsdl2) deps_build_sdl2 ;;
      bullet) deps_build_bullet ;;
      assimp) deps_build_assimp ;;
      libepoxy) deps_build_libepoxy ;;
      googletest) deps_build_googletest ;;
    esac
    echo "$version" >"$deps_work/$name.done"
  done
  deps_install_glm
  # Debian's licence texts of each library, for the zip.
  mkdir -p "$deps_prefix/licenses"
  for entry in "${deps_packages[@]}"; do
    read -r name package <<<"$entry"
    if [ -f "$deps_work/$name/debian/copyright" ]; then
      cp "$deps_work/$name/debian/copyright" "$deps_prefix/licenses/$name.txt"
    else
      cp "/usr/share/doc/$package/copyright" "$deps_prefix/licenses/$name.txt"
    fi
  done
  cp /usr/share/doc/libglm-dev/copyright "$deps_prefix/licenses/glm.txt"
  echo "$wanted" >"$stamp"
  echo "Windows libraries built in $((SECONDS - start)) s: $(du -sh "$deps_prefix" | cut -f1) in $deps_prefix"
}

#!/usr/bin/env bash
# libpng, libjpeg-turbo and libmpg123 for 64-bit Windows, built with mingw-w64
# from Debian's source packages, as static libraries in one prefix.
#
# Debian's JUCE leaves its bundled PNG and JPEG decoders out and always uses the
# system's libraries; Debian ships those for Linux only, so the Windows build of
# the window needs its own. The MP3 check (vx40ctl and the window) decodes with
# libmpg123, found through the prefix's pkg-config file. zlib comes from
# Debian's libz-mingw-w64-dev.
#
#   scripts/build-windows-deps.sh [DIR]        (DIR default: build-win-deps)
#
# Installs into DIR/prefix (include/, lib/, lib/cmake, lib/pkgconfig) and
# records the source versions in DIR/prefix/vx40-deps.txt; when that record
# matches and every file is there, it does nothing. Run as root on Debian 12:
# it adds a deb-src entry for Debian's archive when apt has none, and installs
# dpkg-dev, cmake and the cross compiler when they are missing.
# Environment: JOBS (default 2).

set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(realpath -m "${1:-$repo/build-win-deps}")
prefix="$dir/prefix"
jobs=${JOBS:-2}
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

# The exact Debian source versions. The header fix below depends on them:
# when Debian moves on, check the fix against the new sources, then change these.
png_package=libpng1.6
png_version=1.6.39-2+deb12u5
jpeg_package=libjpeg-turbo
jpeg_version=1:2.1.5-2
mpg123_package=mpg123
mpg123_version=1.31.2-1+deb12u1

stamp="$prefix/vx40-deps.txt"
stamp_text="$png_package $png_version
$jpeg_package $jpeg_version
$mpg123_package $mpg123_version"

prefix_complete()
{
    [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]] || return 1
    local f
    for f in include/png.h include/pngconf.h include/pnglibconf.h lib/libpng16.a \
             include/jpeglib.h include/jpegint.h include/jconfig.h include/jmorecfg.h \
             include/jerror.h lib/libjpeg.a \
             include/mpg123.h include/fmt123.h lib/libmpg123.a lib/pkgconfig/libmpg123.pc; do
        [[ -f "$prefix/$f" ]] || return 1
    done
}

if prefix_complete; then
    echo "Windows libraries: $prefix is complete ($(tr '\n' ' ' <"$stamp"))"
    exit 0
fi

fail() { echo "build-windows-deps: $*" >&2; exit 1; }

# ---------------------------------------------------------------------------
# Tools.
need=()
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v x86_64-w64-mingw32-gcc-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[[ -f /usr/x86_64-w64-mingw32/include/zlib.h ]] || need+=(libz-mingw-w64-dev)
if ((${#need[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null 2>&1 \
        || { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null; } \
        || fail "could not install ${need[*]}"
fi

# ---------------------------------------------------------------------------
# Debian's source packages: a deb-src twin of the machine's entry for Debian's
# main archive (same URIs, suites, components and keyring).
if ! apt-cache showsrc "$png_package" 2>/dev/null | grep -q '^Version:'; then
    debian_sources=/etc/apt/sources.list.d/debian.sources
    [[ -f "$debian_sources" ]] || fail "no $debian_sources to take Debian's archive from; add a deb-src entry by hand"
    # The first stanza is the main archive (the security archive's sources are not mirrored here).
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1' "$debian_sources" \
        | sed 's/^Types: deb$/Types: deb-src/' >/etc/apt/sources.list.d/vx40-deb-src.sources
    grep -q '^Types: deb-src' /etc/apt/sources.list.d/vx40-deb-src.sources \
        || fail "could not make a deb-src entry from $debian_sources"
    echo "added /etc/apt/sources.list.d/vx40-deb-src.sources; apt-get update"
    apt-get update -q >/dev/null || fail "apt-get update failed"
fi

check_version()   # package, pinned version
{
    local available
    available=$(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ')
    [[ " $available" == *" $2 "* ]] || fail "Debian's archive no longer has $1 $2 (it has: ${available:-nothing}).
Check the header fix in this script against the new sources, then update the pinned version."
}
check_version "$png_package" "$png_version"
check_version "$jpeg_package" "$jpeg_version"
check_version "$mpg123_package" "$mpg123_version"

src="$dir/src"
rm -rf "$src" "$dir/build-png" "$dir/build-jpeg" "$dir/build-mpg123" "$prefix"
mkdir -p "$src"
(cd "$src" && apt-get source --download-only "$png_package=$png_version" "$jpeg_package=$jpeg_version" \
                 >"$dir/apt-source.log" 2>&1) || { cat "$dir/apt-source.log"; fail "apt-get source failed"; }

# mpg123's source package lists the upstream tarball's signature (.orig.tar.bz2.asc),
# which some mirrors of Debian's archive do not carry: apt-get then fails for that
# file alone. The sources themselves are checked against the .dsc's SHA-256 sums
# below, and the missing signature stands as an empty file for dpkg-source.
(cd "$src" && apt-get source --download-only "$mpg123_package=$mpg123_version" >>"$dir/apt-source.log" 2>&1) || true
mpg123_dsc="$src/${mpg123_package}_${mpg123_version#*:}.dsc"
[[ -f "$mpg123_dsc" ]] || { cat "$dir/apt-source.log"; fail "apt-get source did not bring $mpg123_dsc"; }
while read -r sum size name; do
    if [[ "$name" == *.asc && ! -f "$src/$name" ]]; then
        : >"$src/$name"
        continue
    fi
    echo "$sum  $src/$name" | sha256sum --check --quiet - || fail "$name does not match the SHA-256 sum in $mpg123_dsc"
done < <(awk '/^Checksums-Sha256:/ { take = 1; next } /^[^ ]/ { take = 0 } take && NF == 3' "$mpg123_dsc")

unpack()   # package, version, folder [dpkg-source options]
{
    local dsc="$src/${1}_${2#*:}.dsc"
    [[ -f "$dsc" ]] || fail "$dsc was not downloaded"
    dpkg-source "${@:4}" -x "$dsc" "$src/$3" >"$dir/dpkg-source-$3.log" 2>&1 \
        || { cat "$dir/dpkg-source-$3.log"; fail "dpkg-source -x $dsc failed"; }
}
unpack "$png_package" "$png_version" png
unpack "$jpeg_package" "$jpeg_version" jpeg
unpack "$mpg123_package" "$mpg123_version" mpg123 --no-check   # its sums were checked above

# ---------------------------------------------------------------------------
# The header fix. JUCE includes jpeglib.h inside a namespace of its own and
# names "boolean" there; with windows.h already read, the Windows jconfig.h
# skips its typedef (rpcndr.h has one at global scope), so let C++ through.
jconfig_in="$src/jpeg/win/jconfig.h.in"
old_guard='#ifndef __RPCNDR_H__            /* don'"'"'t conflict if rpcndr.h already read */'
new_guard='#if !defined(__RPCNDR_H__) || defined(__cplusplus)  /* C++: JUCE wants it in its namespace */'
grep -qxF "$old_guard" "$jconfig_in" || fail "the boolean guard in $jconfig_in is not as expected: check the fix"
sed -i "s@^#ifndef __RPCNDR_H__ .*rpcndr.h already read \*/\$@$new_guard@" "$jconfig_in"
grep -qxF "$new_guard" "$jconfig_in" || fail "the boolean guard fix did not apply to $jconfig_in"

# ---------------------------------------------------------------------------
zlib_args=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
           -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)

echo "building $png_package $png_version"
cmake -S "$src/png" -B "$dir/build-png" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
      "${zlib_args[@]}" >"$dir/build-png.log" 2>&1 \
    && cmake --build "$dir/build-png" -j"$jobs" >>"$dir/build-png.log" 2>&1 \
    && cmake --install "$dir/build-png" >>"$dir/build-png.log" 2>&1 \
    || { tail -40 "$dir/build-png.log"; fail "libpng build failed (log: $dir/build-png.log)"; }

echo "building $jpeg_package $jpeg_version"
cmake -S "$src/jpeg" -B "$dir/build-jpeg" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
      >"$dir/build-jpeg.log" 2>&1 \
    && cmake --build "$dir/build-jpeg" --target jpeg-static -j"$jobs" >>"$dir/build-jpeg.log" 2>&1 \
    || { tail -40 "$dir/build-jpeg.log"; fail "libjpeg-turbo build failed (log: $dir/build-jpeg.log)"; }

# Only the library and its headers (its install rule would also want the tools).
mkdir -p "$prefix/lib" "$prefix/include"
cp "$dir/build-jpeg/libjpeg.a" "$prefix/lib/"
cp "$src/jpeg/jpeglib.h" "$src/jpeg/jmorecfg.h" "$src/jpeg/jerror.h" "$dir/build-jpeg/jconfig.h" "$prefix/include/"
# JUCE defines JPEG_INTERNALS, so jpeglib.h also reads jpegint.h (Debian's
# libjpeg62-turbo-dev installs it beside jpeglib.h too).
cp "$src/jpeg/jpegint.h" "$prefix/include/"

grep -qF 'defined(__cplusplus)  /* C++: JUCE wants it in its namespace */' "$prefix/include/jconfig.h" \
    || fail "the installed jconfig.h lacks the boolean guard fix"

# libmpg123 alone (no player, no output modules), its portable C decoders: the
# gongs are short, and the assembler ones would want their own tool chain.
echo "building $mpg123_package $mpg123_version"
mkdir -p "$dir/build-mpg123"
(cd "$dir/build-mpg123" \
    && "$src/mpg123/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
           CC=x86_64-w64-mingw32-gcc-posix \
           --enable-static --disable-shared --disable-components --enable-libmpg123 \
           --with-cpu=generic_fpu --disable-modules \
    && make -j"$jobs" \
    && make install) >"$dir/build-mpg123.log" 2>&1 \
    || { tail -40 "$dir/build-mpg123.log"; fail "libmpg123 build failed (log: $dir/build-mpg123.log)"; }

printf '%s\n' "$stamp_text" >"$stamp"
prefix_complete || fail "$prefix is incomplete after the build"
echo "Windows libraries installed in $prefix"

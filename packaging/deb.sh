#!/bin/sh
# Builds the Debian package hullmon_<version>_<arch>.deb: a Release build of
# the program without the tests, static PIE with Debian's hardening flags
# (packaging/buildflags.sh), installed into a staging tree with the sudo
# route and the templates (cmake --install), the servers' configurations
# of hullmon as conffiles under /etc, the guides gzipped, the maintainer
# scripts, and packed by dpkg-deb. Reproducible: every time stamp is
# SOURCE_DATE_EPOCH (by default the time of the last commit), every owner
# root, so that two builds of one commit are byte for byte the same.
# Prints the package's path.
#
# usage: packaging/deb.sh [BUILD_DIR]    (default: build-deb)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-deb}
# Without dpkg-buildflags the program would be built without Debian's
# hardening, silently: `make deb` installs dpkg-dev first.
for tool in cmake g++ esbuild xxd strip gzip dpkg-deb dpkg-buildflags; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "deb.sh: $tool is missing (make deb installs it)" >&2
        exit 1
    fi
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || true)
    # Outside a checkout: the changelog's date stands for the sources.
    [ -n "$SOURCE_DATE_EPOCH" ] ||
        SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$here/packaging/changelog.in" | head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps the folder it runs in (the sources) to "."; the build
# folder gets a fixed name too, so that no path of this machine reaches the
# program, nor its build id.
cd "$here"
cxxflags="$(packaging/buildflags.sh CXXFLAGS) -ffile-prefix-map=$build=build"
ldflags=$(packaging/buildflags.sh LDFLAGS)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHULLMON_TESTS=OFF -DHULLMON_STATIC=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"${JOBS:-2}" >/dev/null

version=$("$build/hullmon" --version)
arch=$(dpkg --print-architecture)
stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
# Debian strips what the program does not need to run; the build id stays.
strip --remove-section=.comment --remove-section=.note "$stage/usr/libexec/hullmon/hullmon"

# The servers' configurations of hullmon, off until the administrator
# enables one (docs/DEPLOY.md).
install -D -m 0644 deploy/conf/apache2.conf "$stage/etc/apache2/conf-available/hullmon.conf"
install -D -m 0644 deploy/conf/lighttpd.conf "$stage/etc/lighttpd/conf-available/50-hullmon.conf"
install -D -m 0644 deploy/conf/nginx.conf "$stage/etc/nginx/snippets/hullmon.conf"
install -D -m 0644 deploy/conf/nginx-log.conf "$stage/etc/nginx/conf.d/hullmon-log.conf"
# The recorder's unit, disabled until the administrator enables it.
install -D -m 0644 deploy/hullmon-record.service "$stage/lib/systemd/system/hullmon-record.service"

# The guides, gzipped without name or time stamp as Debian asks for
# documents over 4 kB; the changelog and copyright Debian asks for.
doc=$stage/usr/share/doc/hullmon
install -d "$doc"
for f in README.md docs/API.md docs/DEPLOY.md docs/SECURITY.md; do
    gzip -9nc "$f" >"$doc/$(basename "$f").gz"
done
install -m 0644 packaging/README.Debian packaging/copyright "$doc/"
sed "s/@PROJECT_VERSION@/$version/" packaging/changelog.in | gzip -9nc >"$doc/changelog.gz"
install -D -m 0644 packaging/lintian-overrides "$stage/usr/share/lintian/overrides/hullmon"

# The source packages whose static libraries are linked into the program
# (the C library; the C++ library and the compiler's support library), so
# that their security updates can be tracked: Static-Built-Using.
built_using=$(
    for lib in libc.a libstdc++.a libgcc.a libgcc_eh.a; do
        file=$(realpath "$(g++ -print-file-name="$lib")")
        pkg=$(dpkg -S "$file" | cut -d : -f 1)
        dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "$pkg"
    done | sort -u | paste -sd , | sed 's/,/, /g'
)

install -d "$stage/DEBIAN"
install -m 0755 packaging/postinst packaging/prerm packaging/postrm "$stage/DEBIAN/"
(cd "$stage" && find etc -type f | sort | sed 's|^|/|') >"$stage/DEBIAN/conffiles"
(cd "$stage" && find lib usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
# As dpkg-gencontrol counts it: each file's size in KiB rounded up, and 1
# for each folder.
size=$(cd "$stage" && find etc lib usr \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) |
    awk '{ s += int(($1 + 1023) / 1024) } END { print s }')
{
    echo "Package: hullmon"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: hullmon developers <maintainers@users.noreply.c-seed-a25e306f.example>"
    echo "Installed-Size: $size"
    # The recorder's system user is made with adduser.
    echo "Depends: adduser"
    echo "Recommends: sudo"
    echo "Suggests: podman | docker.io, apache2 | lighttpd | nginx"
    echo "Static-Built-Using: $built_using"
    echo "Section: web"
    echo "Priority: optional"
    cat packaging/description
} >"$stage/DEBIAN/control"

# Modes and times the same on every machine, whatever its umask.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod go-w,a+r {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$build"/hullmon_*.deb
deb=$build/hullmon_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"

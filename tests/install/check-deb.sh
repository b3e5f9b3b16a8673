#!/usr/bin/env bash
# check-deb.sh BUILD VERSION DESKTOP_ID
# Builds the Debian package with CPack into a temporary folder and checks its control fields and
# the paths it would install.
set -euo pipefail
build=$1 version=$2 id=$3

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# -B keeps the package and CPack's staging out of the build folder.
cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/tarnel-rss_${version}_$arch.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb")" >&2; ls "$work" >&2; exit 1; }

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/paths"
for path in /usr/bin/tarnel-rss /usr/bin/tarnel-feed \
  "/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml" \
  "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$id.png" "/usr/share/icons/hicolor/64x64/apps/$id.png" \
  "/usr/share/icons/hicolor/128x128/apps/$id.png" \
  /usr/share/man/man1/tarnel-rss.1.gz /usr/share/man/man1/tarnel-feed.1.gz \
  /usr/share/doc/tarnel-rss/copyright /usr/share/doc/tarnel-rss/LICENSE.zipcodes \
  /usr/share/doc/tarnel-rss/LICENSE.readability /usr/libexec/tarnel-rss/tarnel-article; do
  grep -qxF "$path" "$work/paths" || fail "the package does not install $path"
done
outside=$(grep -v '^/usr/' "$work/paths" | grep -v '^/$' || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnel-rss ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = web ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Dependencies come from the binaries: the libraries both programs link.
depends=$(field Depends)
for lib in libqt6webenginewidgets6 libqt6network6 libxml2 libcurl4 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

[ "$failed" -eq 0 ] && echo "package $(basename "$deb") in order"
exit "$failed"

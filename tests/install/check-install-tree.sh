#!/usr/bin/env bash
# check-install-tree.sh BUILD VERSION DESKTOP_ID TEST_DATA
# Installs the build into a temporary prefix, then checks that the files sit where desktops look
# for them, that the Debian validators accept the desktop entry and the metainfo without a
# warning, that the man pages format cleanly, and that the programs run from the prefix.
set -euo pipefail
build=$1 version=$2 id=$3 data=$4

for tool in desktop-file-validate appstreamcli groff; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for f in bin/tarnel-rss bin/tarnel-feed libexec/tarnel-rss/tarnel-article; do
  [ -x "$prefix/$f" ] || fail "$f is not an installed program"
done
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for f in "$desktop" "$metainfo" \
  "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
  "$prefix/share/man/man1/tarnel-rss.1.gz" "$prefix/share/man/man1/tarnel-feed.1.gz" \
  "$prefix/share/doc/tarnel-rss/copyright" "$prefix/share/doc/tarnel-rss/LICENSE.zipcodes" \
  "$prefix/share/doc/tarnel-rss/LICENSE.readability"; do
  [ -s "$f" ] || fail "${f#"$prefix"/} is missing"
done

# The PNG icons are rendered at their own sizes: width and height from the IHDR chunk.
for size in 48 64 128; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -s "$png" ]; then
    fail "${png#"$prefix"/} is missing"
    continue
  fi
  dims=$(od -An -tu1 -j16 -N8 "$png" |
    awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$dims" = "${size}x${size}" ] || fail "$size px icon is $dims"
done

# The entry, the icon and the metainfo name each other.
grep -qx "Exec=tarnel-rss %u" "$desktop" || fail "desktop entry does not start tarnel-rss %u"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo launches another desktop entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

# desktop-file-validate exits 0 on warnings; any line it prints is a finding.
out=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
# appstreamcli fails on errors and warnings. Its infos count too, but for one: it does not know
# the TLD of the maker's domain, velmora.example, in the reverse-DNS id.
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) ||
  grep -E '^[EWI]:' <<<"$out" | grep -qv ' cid-maybe-not-rdns '; then
  fail "appstreamcli validate: $out"
fi
for element in summary description project_license content_rating screenshot; do
  grep -q "<$element" "$metainfo" || fail "metainfo has no <$element>"
done

# groff's warnings go to stderr; the formatted text is dropped (-z).
for page in tarnel-rss tarnel-feed; do
  out=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$out" ] || fail "man page $page: $out"
done

# The installed programs run from the prefix alone.
out=$("$prefix/bin/tarnel-feed" --version)
[ "$out" = "tarnel-feed $version" ] || fail "installed tarnel-feed --version says: $out"
out=$("$prefix/libexec/tarnel-rss/tarnel-article" --version 2>/dev/null)
[ "$out" = "tarnel-article $version" ] || fail "installed tarnel-article --version says: $out"
out=$("$prefix/bin/tarnel-rss" --version 2>/dev/null)
[ "$out" = "tarnel-rss $version" ] || fail "installed tarnel-rss --version says: $out"
out=$("$prefix/bin/tarnel-feed" "$data/feeds/three-items.xml") ||
  fail "installed tarnel-feed cannot list a feed"
[ "$(wc -l <<<"$out")" -eq 3 ] || fail "installed tarnel-feed listed: $out"

[ "$failed" -eq 0 ] && echo "installed tree in order"
exit "$failed"

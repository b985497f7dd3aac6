#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs
# to open pictures in the editor: the program, a valid desktop entry, the
# icon, a MIME package declaring the native types, and the refreshed caches.
# A staged install (DESTDIR) must leave the caches alone. The build's own
# install manifest is put back as it was, and the prefix removed.
# Usage: install_test.sh <build folder>
set -uo pipefail
# With pipefail, "producer | grep -q" fails whenever grep stops reading at its
# first match before the producer has written everything (SIGPIPE): the
# pipelines below let grep read to the end.

build=$1
id=com.vintorcraft.picture
program=vintorcraft-picture
native=(application/x-vintorcraft-vcpic application/x-vintorcraft-vinpic)
globs=('*.vcpic' '*.vinpic')

tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
kept=
if [[ -f $manifest ]]; then
  kept=$tmp/kept-manifest
  cp -p "$manifest" "$kept"
fi
cleanup() {
  if [[ -n $kept ]]; then cp -p "$kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate xmllint update-mime-database update-desktop-database; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/packages.txt installs it)"
done
((failures == 0)) || exit 1

prefix=$tmp/prefix
if ! env -u DESTDIR cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi

share=$prefix/share
entry=$share/applications/$id.desktop
package=$share/mime/packages/$id.xml
icon=$share/icons/hicolor/scalable/apps/$id.svg

# The files, and a manifest that names exactly them, so uninstall removes them all.
[[ -x $prefix/bin/$program ]] || fail "bin/$program is missing or not executable"
# PDF pages are read by a worker program the editor finds relative to itself;
# the editor itself does not link poppler.
worker=$prefix/libexec/$program/vintorcraft-pdf-worker
[[ -x $worker ]] || fail "libexec/$program/vintorcraft-pdf-worker is missing or not executable"
if readelf -d "$prefix/bin/$program" | grep poppler > /dev/null; then fail "bin/$program links poppler"; fi
for f in "$entry" "$package" "$icon"; do
  [[ -s $f ]] || fail "${f#"$prefix"/} is missing or empty"
done
# The pattern library drawn at build time goes beside the other shared files.
patterns=()
for f in "$build"/Library/Patterns/*.png; do
  [[ -f $f ]] && patterns+=("$share/$program/Library/Patterns/${f##*/}")
done
((${#patterns[@]} >= 16)) || fail "the build drew ${#patterns[@]} patterns, not at least 16"
for f in "${patterns[@]}"; do
  [[ -s $f ]] || fail "${f#"$prefix"/} is missing or empty"
done
# So do the overlays with their list, and the looks.
library=()
for f in "$build"/Library/Overlays/* "$build"/Library/Looks/*; do
  [[ -f $f ]] && library+=("$share/$program/Library/${f#"$build"/Library/}")
done
((${#library[@]} >= 16)) || fail "the build drew ${#library[@]} overlays and looks, not at least 16"
for f in "${library[@]}"; do
  [[ -s $f ]] || fail "${f#"$prefix"/} is missing or empty"
done
[[ -s $share/$program/Library/Overlays/overlays.json ]] || fail "the overlay list is not installed"
[[ -s "$share/$program/Library/Looks/Golden Hour.cube" ]] || fail "the look Golden Hour is not installed"
expected=$(printf '%s\n' "$prefix/bin/$program" "$worker" "$entry" "$package" "$icon" "${patterns[@]}" "${library[@]}" | sort)
listed=$(sort "$manifest")
[[ $listed == "$expected" ]] || fail "the install manifest lists"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
xmllint --noout "$icon" || fail "the icon is not well-formed SVG"

# The desktop entry.
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
key() { sed -n "s/^$1=//p" "$entry"; }
[[ $(key Exec) == "$program %F" ]] || fail "Exec is '$(key Exec)', not '$program %F'"
[[ $(key Icon) == "$id" ]] || fail "Icon is '$(key Icon)', not the icon's name $id"
[[ $(key Categories) == *"Graphics;2DGraphics;RasterGraphics;"* ]] || fail "Categories is '$(key Categories)'"
IFS=';' read -r -a claimed <<< "$(key MimeType)"
((${#claimed[@]} > 0)) || fail "the entry lists no MimeType"

# The MIME package: well-formed, and each native type with its glob, its
# parent, a comment and the generic icon.
xmllint --noout "$package" || fail "the MIME package is not well-formed"
[[ $(xmllint --xpath "local-name(/*)" "$package") == mime-info ]] || fail "the MIME package's root is not mime-info"
# The types it defines carry a comment; the others only add names to a type
# the system already has.
declared=$(xmllint --xpath "//*[local-name()='mime-type'][*[local-name()='comment']]/@type" "$package" 2> /dev/null |
  sed -n 's/.*type="\([^"]*\)".*/\1/p' | sort)
[[ $declared == "$(printf '%s\n' "${native[@]}" | sort)" ]] || fail "the package declares '$declared'"
for i in "${!native[@]}"; do
  type=${native[$i]}
  node="//*[local-name()='mime-type'][@type='$type']"
  value() { xmllint --xpath "string($node/*[local-name()='$1']$2)" "$package"; }
  [[ $(value glob /@pattern) == "${globs[$i]}" ]] || fail "$type: glob is '$(value glob /@pattern)'"
  [[ $(value sub-class-of /@type) == application/zip ]] || fail "$type: not a sub-class of application/zip"
  [[ -n $(value comment '') ]] || fail "$type: no comment"
  [[ $(value generic-icon /@name) == *-x-generic ]] || fail "$type: no generic icon"
  # The package was accepted by update-mime-database, which wrote the type out.
  [[ -f $share/mime/$type.xml ]] || fail "$type: update-mime-database did not take it up"
  grep -qxF "50:$type:${globs[$i]}" "$share/mime/globs2" || fail "$type: ${globs[$i]} is not in the database's globs"
done

# The names the system's database lacks, added to the types they belong to.
for added in 'image/vnd.adobe.photoshop:*.psb' 'image/jpeg:*.jfif'; do
  grep -qxF "50:$added" "$share/mime/globs2" || fail "${added#*:} is not in the database's globs as ${added%%:*}"
done

# Every type the entry claims is one of ours or one the system knows, and
# the entry claims both of ours; the desktop database maps each to the entry.
known=/usr/share/mime
for type in "${claimed[@]}"; do
  [[ -n $type ]] || continue
  if ! grep -qxF "$type" <<< "$declared" && ! grep -qxF "$type" "$known/types" &&
    ! cut -d' ' -f1 "$known/aliases" | grep -xF "$type" > /dev/null; then
    fail "MimeType $type is neither declared by the package nor known to the system"
  fi
  grep -q "^$type=.*$id.desktop" "$share/applications/mimeinfo.cache" ||
    fail "the desktop database does not map $type to the entry"
done
for type in "${native[@]}"; do
  printf '%s\n' "${claimed[@]}" | grep -xF "$type" > /dev/null || fail "the entry does not claim $type"
done

# A staged install copies the same files and refreshes no cache.
stage=$tmp/stage
if ! DESTDIR=$stage cmake --install "$build" --prefix /usr/local > "$tmp/staged.log" 2>&1; then
  cat "$tmp/staged.log" >&2
  fail "the staged install failed"
fi
[[ -f $stage/usr/local/share/mime/packages/$id.xml ]] || fail "the staged install lacks the MIME package"
leftovers=$(find "$stage" -name mime.cache -o -name mimeinfo.cache -o -name icon-theme.cache)
[[ -z $leftovers ]] || fail "the staged install refreshed caches: $leftovers"

((failures == 0)) && echo "install checks passed"
exit $((failures > 0))

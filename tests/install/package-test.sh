#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, unpacked into a scratch root, its programs
# run from there, its files judged by the distribution's and the desktop's own validators, its maintainer scripts
# run against that root.
# Usage: package-test.sh BUILD-DIR SOURCE-DIR VERSION CPACK
set -u
build="$1"
source="$2"
version="$3"
cpack="$4"  # the one that belongs to the CMake of the build
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
pass() { echo "ok   $*"; }
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what="$1"
  shift
  if "$@" >"$scratch/check.log" 2>&1; then pass "$what"; else
    fail "$what"
    sed 's/^/     /' "$scratch/check.log"
  fi
}

# --- the package -------------------------------------------------------------------------------------------------
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL cpack could not build the package"
  exit 1
fi
deb="$(ls "$scratch"/out/vorlan-viewer_"$version"_*.deb 2>/dev/null | head -n 1)"
if [ -z "$deb" ]; then
  ls -l "$scratch/out"
  echo "FAIL no vorlan-viewer_${version}_ARCH.deb was made"
  exit 1
fi
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# Depends must come from dpkg-shlibdeps: libraries with versions, Qt's and the C library's among them.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libturbojpeg0 (>= ' 'zlib1g (>= '; do
  if [[ $depends == *"$library"* ]]; then pass "Depends names $library...)"; else fail "Depends lacks $library...)"; fi
done

dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
for file in usr/bin/vorlan-viewer usr/bin/vorlan-model \
  usr/share/applications/vorlan-viewer.desktop usr/share/mime/packages/vorlan-model-viewer.xml \
  usr/share/icons/hicolor/48x48/apps/vorlan-viewer.png usr/share/icons/hicolor/256x256/apps/vorlan-viewer.png \
  usr/share/thumbnailers/vorlan-model.thumbnailer usr/share/metainfo/io.github.vorlan_viewer.vorlan_viewer.metainfo.xml \
  usr/share/man/man1/vorlan-viewer.1.gz usr/share/man/man1/vorlan-model.1.gz \
  usr/share/bash-completion/completions/vorlan-model \
  usr/share/doc/vorlan-viewer/copyright usr/share/doc/vorlan-viewer/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$')"
[ -z "$outside" ] || fail "files outside /usr: $outside"

# --- the installed programs ---------------------------------------------------------------------------------------
# They link only static libraries of this project, so nothing from the build is needed to run them.
run_installed() { env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
if run_installed "$root/usr/bin/vorlan-model" info "$source/samples/ship.pbd" >"$scratch/info" 2>&1 &&
  grep -qx 'Triangles: 26' "$scratch/info"; then
  pass "installed vorlan-model info samples/ship.pbd"
else
  fail "installed vorlan-model info samples/ship.pbd:"
  cat "$scratch/info"
fi
for program in vorlan-model vorlan-viewer; do
  got="$(run_installed "$root/usr/bin/$program" --version 2>&1)"
  [ "$got" = "$program $version" ] && pass "$program --version" || fail "$program --version says \"$got\""
done

# The thumbnailer entry run as a file manager runs it, with the installed program first on PATH.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/vorlan-model.thumbnailer")"
exec_line="${exec_line//%s/64}"
exec_line="${exec_line//%i/$source/samples/ship.pbd}"
exec_line="${exec_line//%o/$scratch/thumbnail.png}"
# shellcheck disable=SC2086  # the Exec line is a word list
PATH="$root/usr/bin:$PATH" run_installed $exec_line >"$scratch/thumbnail.log" 2>&1
if file "$scratch/thumbnail.png" 2>/dev/null | grep -q 'PNG image data, 64 x 64'; then
  pass "installed thumbnailer draws a 64 x 64 PNG"
else
  fail "installed thumbnailer: $(cat "$scratch/thumbnail.log")"
fi

# --- the versions agree -------------------------------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
head_line="$(zcat "$root/usr/share/doc/vorlan-viewer/changelog.gz" | head -n 1)"
[[ $head_line == "vorlan-viewer ($version) "* ]] || fail "changelog starts \"$head_line\""
release="$(grep -o '<release version="[^"]*"' "$root"/usr/share/metainfo/*.xml | head -n 1)"
[ "$release" = "<release version=\"$version\"" ] || fail "metainfo's newest release is $release"

# --- validators ---------------------------------------------------------------------------------------------------
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/vorlan-viewer.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$root"/usr/share/metainfo/*.xml
check "appstreamcli validate-tree --no-net" appstreamcli validate-tree --no-net "$root"

# lintian, pedantic: no error and no warning, and none of the hardening tags at any level (the programs are built
# with the distribution's hardening flags).
lintian --pedantic --display-info "$deb" >"$scratch/lintian" 2>&1
lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian" | sed 's/^/     lintian: /'
if [ "$lintian_status" != 0 ]; then fail "lintian exit status $lintian_status"; else pass "lintian: no error"; fi
warnings="$(grep -c '^[EW]: ' "$scratch/lintian")"
[ "$warnings" = 0 ] && pass "lintian --pedantic: no warning" || fail "lintian --pedantic gives $warnings warnings"
hardening="$(grep -o 'hardening-[a-z-]*' "$scratch/lintian" | sort -u | tr '\n' ' ')"
[ -z "$hardening" ] && pass "lintian: no hardening tag" || fail "lintian hardening tags: $hardening"

# --- manual pages -------------------------------------------------------------------------------------------------
failures_before=$failures
for program in vorlan-model vorlan-viewer; do
  page="$root/usr/share/man/man1/$program.1.gz"
  MANWIDTH=100 man --warnings -l "$page" >"$scratch/$program.txt" 2>"$scratch/$program.warnings"
  [ -s "$scratch/$program.warnings" ] && fail "man warns about $program.1: $(cat "$scratch/$program.warnings")"
  grep -q '^EXIT STATUS' "$scratch/$program.txt" || fail "$program.1 has no EXIT STATUS section"
done
# Every command that --help lists is in the page.
commands="$(run_installed "$root/usr/bin/vorlan-model" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')"
[ -n "$commands" ] || fail "vorlan-model --help lists no commands"
for command in $commands; do
  grep -qE "^ +$command( |\$)" "$scratch/vorlan-model.txt" || fail "vorlan-model.1 does not show the command $command"
done
for status in 0 1 2 64; do
  sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$scratch/vorlan-model.txt" | grep -q "^ \+$status " ||
    fail "vorlan-model.1 does not show exit status $status"
done
# Each command has its own section, with its own options.
for command in $commands; do
  grep -q "^   vorlan-model $command:\?$" "$scratch/vorlan-model.txt" ||
    fail "vorlan-model.1 has no section for the command $command"
done
[ "$failures" = "$failures_before" ] && pass "manual pages: sections, every command, every exit status"

# A page names only files that the package installs: absolute paths and documents (README, *.md, ...). Read
# without hyphenation or line breaks, so that no name is cut.
failures_before=$failures
for program in vorlan-model vorlan-viewer; do
  MANWIDTH=1000 man --nh --nj -l "$root/usr/share/man/man1/$program.1.gz" >"$scratch/$program.long" 2>/dev/null
  for file in $(grep -o '/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]' "$scratch/$program.long" | sort -u); do
    [ -e "$root$file" ] || fail "$program.1 names $file, which the package does not install"
  done
  for document in $(grep -oiE '\b(README|NEWS|INSTALL|[A-Za-z0-9_-]+\.(md|html|pdf|txt))\b' "$scratch/$program.long" | sort -u); do
    find "$root/usr/share/doc" -name "$document*" | grep -q . ||
      fail "$program.1 sends the reader to $document, which the package does not install"
  done
done
[ "$failures" = "$failures_before" ] && pass "manual pages name only installed files"

# --- completion, loaded the way bash-completion finds it ----------------------------------------------------------
loaded="$(XDG_DATA_DIRS="$root/usr/share" BASH_COMPLETION_USER_DIR="$scratch/none" bash -c \
  'source /usr/share/bash-completion/bash_completion; __load_completion vorlan-model && complete -p vorlan-model')"
[ "$loaded" = "complete -F _vorlan_model vorlan-model" ] && pass "bash-completion loads the installed completion" ||
  fail "bash-completion did not load the installed completion: \"$loaded\""

# --- maintainer scripts -------------------------------------------------------------------------------------------
# The icon theme's index belongs to hicolor-icon-theme; the icon cache is made only where the theme is.
mkdir -p "$root/usr/share/icons/hicolor"
cp /usr/share/icons/hicolor/index.theme "$root/usr/share/icons/hicolor/"
maintainer() { DPKG_ROOT="$root" PATH="$PATH:/usr/sbin:/sbin" sh "$scratch/control/$1" "$2"; }
check "postinst configure" maintainer postinst configure
grep -qx 'model/x-vorlan-bod:\*\.bod' <(cut -d: -f2- "$root/usr/share/mime/globs2" 2>/dev/null) ||
  fail "after postinst the MIME database does not know *.bod"
grep -q '^model/x-vorlan-pbd=.*vorlan-viewer\.desktop;' "$root/usr/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "after postinst the desktop MIME cache does not name the viewer for .pbd"
# The type as the desktop sees it: xdg-mime names the type of a model file, and the description (what GLib, and
# so every GTK file manager, shows) is English by default and Russian in a Russian session. xdg-mime has no query
# for descriptions, so they are read through GLib itself.
touch "$scratch/ship.pbd"
in_root() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES XDG_DATA_DIRS="$root/usr/share" XDG_DATA_HOME="$scratch/none" "$@"; }
type="$(in_root xdg-mime query filetype "$scratch/ship.pbd" 2>/dev/null)"
[ "$type" = model/x-vorlan-pbd ] && pass "xdg-mime: .pbd is model/x-vorlan-pbd" || fail "xdg-mime query filetype says \"$type\""
describe='from gi.repository import Gio; print(Gio.content_type_get_description("model/x-vorlan-pbd"))'
for expected in "C|Packed Vorlan model" "ru_RU.UTF-8|Упакованная модель Vorlan"; do
  language="${expected%%|*}"
  got="$(in_root LANG="$language" /usr/bin/python3 -c "$describe" 2>&1)"
  [ "$got" = "${expected#*|}" ] && pass "description under LANG=$language: $got" ||
    fail "description under LANG=$language is \"$got\", not \"${expected#*|}\""
done
[ -s "$root/usr/share/icons/hicolor/icon-theme.cache" ] || fail "after postinst there is no icon cache"
# What dpkg removes, then postrm.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | (cd "$root" && xargs rm -f)
check "postrm remove" maintainer postrm remove
grep -q 'vorlan' "$root/usr/share/mime/globs2" && fail "after postrm the MIME database still knows the model types"
grep -q 'vorlan-viewer' "$root/usr/share/applications/mimeinfo.cache" 2>/dev/null &&
  fail "after postrm the desktop MIME cache still names the viewer"

[ "$failures" = 0 ]

#!/bin/bash
# Checks the Windows zip as its user gets it (`make package-windows` runs
# it on the zip it made):
#   - the zip holds one folder with tabrix.exe, README.txt and tabrix.txt;
#   - each text is UTF-8, every line ends in CR LF, no line is wider than
#     80 columns, and no line gives advice that holds only on Linux or for
#     building (make, apt-get, setsid, /dev/..., signals, ...);
#   - tabrix.exe has a version resource whose FileVersion, ProductVersion,
#     ProductName, FileDescription and OriginalFilename name the version
#     given (read back from the exe by MinGW-w64's windres).
#
#   tools/check-windows-package.sh build-windows/tabrix-1.0.0-win64.zip 1.0.0
set -euo pipefail

zip=$1
version=$2
failures=0
fail() {
  echo "check-windows-package: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zip_path=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
(cd "$work" && cmake -E tar xf "$zip_path")

folder=tabrix-$version-win64
listing=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
expected="./$folder/README.txt ./$folder/tabrix.exe ./$folder/tabrix.txt "
[ "$listing" = "$expected" ] || fail "the zip holds $listing, not $expected"

# The widths are counted in characters, which wc counts only in a UTF-8
# locale: make sure that it does here.
export LC_ALL=C.UTF-8
[ "$(printf '\303\241\n' | wc -L)" -eq 1 ] || {
  echo "check-windows-package: wc -L does not count UTF-8 characters here" >&2
  exit 1
}

# Words of advice that hold only on Linux, or only for someone who builds
# the program: whole words, and the fragments after them.
posix_words='make|apt|apt-get|sudo|dpkg|deb|setsid|termios|tty|linux|posix|bash|cron|locale'
posix_fragments='/dev/|/usr/|SIG[A-Z]{3}|\.deb\b|\.sh\b|env 87|env\(1\)|man tabrix|^ *\$ '

for text in README.txt tabrix.txt; do
  file=$work/$folder/$text
  [ -f "$file" ] || continue
  [ -s "$file" ] || fail "$text is empty"
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$text is not UTF-8"
  lines=$(wc -l <"$file")
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -eq "$crlf" ] || fail "$text: $((lines - crlf)) of its $lines lines do not end in CR LF"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end with CR LF"
  ! grep -q $'\r.' "$file" || fail "$text has a CR that does not end a line"
  width=$(tr -d '\r' <"$file" | wc -L)
  [ "$width" -le 80 ] || {
    fail "$text has lines wider than 80 columns:"
    number=0
    while IFS= read -r line; do
      number=$((number + 1))
      [ "$(printf '%s\n' "$line" | wc -L)" -le 80 ] || echo "  $number: $line" >&2
    done < <(tr -d '\r' <"$file")
  }
  grep -nwiE "$posix_words" "$file" >"$work/found" || true
  grep -nE "$posix_fragments" "$file" >>"$work/found" || true
  if [ -s "$work/found" ]; then
    fail "$text speaks of what holds only on Linux or for building:"
    tr -d '\r' <"$work/found" | sed 's/^/  /' >&2
  fi
done

exe=$work/$folder/tabrix.exe
if [ -f "$exe" ]; then
  windres=${WINDRES:-x86_64-w64-mingw32-windres}
  if ! "$windres" -i "$exe" -O rc >"$work/resource.rc" 2>"$work/windres.log"; then
    fail "windres cannot read the resources of tabrix.exe: $(cat "$work/windres.log")"
  fi
  IFS=. read -r major minor patch <<<"$version"
  for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    'VALUE "ProductName", "tabrix"' 'VALUE "OriginalFilename", "tabrix.exe"'; do
    grep -qxF -- "$line" <(sed 's/^ *//' "$work/resource.rc") ||
      fail "the version resource of tabrix.exe lacks: $line"
  done
  grep -qE '^ *VALUE "FileDescription", "[^"]+"$' "$work/resource.rc" ||
    fail "the version resource of tabrix.exe has no FileDescription"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-windows-package: $zip: $failures failures" >&2
  exit 1
fi
echo "check-windows-package: $zip: three files; the texts UTF-8, CR LF, at most 80 columns," \
  "no Linux-only advice; tabrix.exe's version resource says $version"

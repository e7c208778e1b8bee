#!/bin/bash
# Checks the Windows zip as its user gets it (`make package-windows` runs
# it on the zip it made):
#   - the zip holds one folder with tabrix.exe, README.txt and tabrix.txt;
#   - each text is plain ASCII (it reads the same in Notepad and with
#     type in a console window, whatever its code page), every line ends
#     in CR LF, no line is wider than 78 columns;
#   - each reads as a text file, not as a manual page: no header such as
#     "TABRIX(1)  User Commands", and no doubled blanks between the words
#     of a paragraph (a line that starts in the first column), nor the
#     blanks that a justified line spreads between its words; the columns
#     of a table and the examples are indented;
#   - no line gives advice that holds only on Linux or for building
#     (make, apt-get, setsid, /dev/..., signals, ...);
#   - tabrix.exe has a version resource whose FileVersion, ProductVersion,
#     ProductName, FileDescription and OriginalFilename name the version
#     given (read back from the exe by MinGW-w64's windres).
#
#   tools/check-windows-package.sh build-windows/tabrix-<version>-win64.zip <version>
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

# Bytes are characters: every text is ASCII.
export LC_ALL=C

# Words of advice that hold only on Linux, or only for someone who builds
# the program: whole words, and the fragments after them.
posix_words='make|apt|apt-get|sudo|dpkg|deb|setsid|termios|tty|linux|posix|bash|cron|locale'
posix_fragments='/dev/|/usr/|SIG[A-Z]{3}|\.deb\b|\.sh\b|env 87|env\(1\)|man tabrix|^ *\$ '

for text in README.txt tabrix.txt; do
  file=$work/$folder/$text
  [ -f "$file" ] || continue
  [ -s "$file" ] || fail "$text is empty"
  if grep -nP '[^\x00-\x7F]' "$file" >"$work/found"; then
    fail "$text has characters beyond ASCII:"
    tr -d '\r' <"$work/found" | sed 's/^/  /' >&2
  fi
  if grep -nP '[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]' "$file" >"$work/found"; then
    fail "$text has control characters:"
    tr -d '\r' <"$work/found" | cat -v | sed 's/^/  /' >&2
  fi
  lines=$(wc -l <"$file")
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -eq "$crlf" ] || fail "$text: $((lines - crlf)) of its $lines lines do not end in CR LF"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end with CR LF"
  ! grep -q $'\r.' "$file" || fail "$text has a CR that does not end a line"
  tr -d '\r' <"$file" | awk 'length($0) > 78 { print "  " NR ": " $0 }' >"$work/found"
  if [ -s "$work/found" ]; then
    fail "$text has lines wider than 78 columns:"
    cat "$work/found" >&2
  fi
  if grep -nE '^[A-Z]+\([0-9][A-Za-z]*\)' "$file" >"$work/found"; then
    fail "$text has a manual page's header or footer:"
    tr -d '\r' <"$work/found" | sed 's/^/  /' >&2
  fi
  # A paragraph starts in the first column; an indented line of a table or
  # an example may align its columns, but not with blanks that a justified
  # line spreads between its words.
  tr -d '\r' <"$file" |
    grep -nE '^[^ ].*[^ ]  +[^ ]|[a-z,.;:)]  +[a-z(].*[a-z,.;:)]  +[a-z(]' >"$work/found" || true
  if [ -s "$work/found" ]; then
    fail "$text has doubled blanks inside a paragraph:"
    sed 's/^/  /' "$work/found" >&2
  fi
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
echo "check-windows-package: $zip: three files; the texts ASCII, CR LF, at most 78 columns," \
  "no manual page's layout, no Linux-only advice; tabrix.exe's version resource says $version"

#!/bin/sh
# The manual page as HTML for the web page's site, on the standard output:
# groff's HTML, without the inline styles that the site's security policy
# refuses, with the site's own style sheet, icon and a width fit for a
# phone; in English, its text a main landmark after a link back to the
# page.
#
#   tools/manual-html.sh build-web/wasm/man/web/tabrix.1 > build-web/dist/manual.html
#
# The page is the manual's form for the page's readers, which the build
# makes from docs/manual/tabrix.manual (target tabrix-manual-web).
set -eu
page=$1
# Taken whole first, so that a failing groff fails the script.
html=$(groff -t -mandoc -Thtml -P-l "$page")
printf '%s\n' "$html" |
  sed -e '/^<style type="text\/css">/,/^<\/style>/d' \
      -e 's/ style="[^"]*"//g' \
      -e '/^<!-- CreationDate:/d' \
      -e '/^<!-- Creator /d' \
      -e '/^<!DOCTYPE/,/^"http:\/\/www\.w3\.org\/TR\/html4\/loose\.dtd">$/c\
<!DOCTYPE html>' \
      -e 's|^<html>$|<html lang="en">|' \
      -e 's|^<title>\(.*\)</title>|<meta name="viewport" content="width=device-width, initial-scale=1">\n<link rel="icon" href="favicon.svg" type="image/svg+xml">\n<link rel="stylesheet" href="manual.css">\n<title>\1</title>|' \
      -e 's|^<body>$|<body>\n<nav><a href="./">Back to the page, to make a table</a></nav>\n<main>|' \
      -e 's|^</body>$|</main>\n</body>|'

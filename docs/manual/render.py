#!/usr/bin/env python3
"""Makes each reader's form of the manual from its one source, tabrix.manual.

  render.py READER SOURCE OUTPUT --version V --date D --examples DIR

READER is one of
  linux    the manual page (roff, man macros)
  web      the manual page with the page's own section, for the site's HTML
  windows  tabrix.txt: plain ASCII text, 78 columns at most, CR LF
  readme   README.txt: the same as tabrix.txt, of the sections marked
           {readme} only

The source is plain text, a line at a time:

  % ...            a comment
  @if NAME...      the lines up to the matching @end are for those readers
                   only: linux, web, windows, readme; !NAME for every
                   reader but that one. The web reader reads the linux
                   lines too, the readme reader the windows lines.
  @end
  @routine NAME    the routine of examples/NAME.asm, the lines between
                   "; ---- routine begins" and "; ---- routine ends"
  = Title          the title of a text form (the manual page has its own)
  # Section        a section; "# Section {readme}" also goes in README.txt
  ## Subsection

Blocks are parted by empty lines:

  a paragraph      lines of words, filled again in the text forms
  - item           a list; an item's further lines are indented by two
  : term           a term and its description on the lines that follow;
                   terms that follow each other make one list
  | line           lines kept as they are (a synopsis)
      code         lines indented by four blanks, kept as they are; an
                   ending U+2420 stands for a blank that ends the line

In the words, `code` is set in bold on the manual page and *name* in
italics; the text forms give them bare, and put a `code` with a blank in
it (and no quote) between double quotes, unless it is all of its block.
<<Section>> names a section: in capitals on the manual page, between
double quotes in the text forms. @VERSION@ and @DATE@ stand for
the version and the date of the release.
"""

import argparse
import re
import sys
import textwrap

READERS = {
    "linux": {"linux"},
    "web": {"linux", "web"},
    "windows": {"windows"},
    "readme": {"windows", "readme"},
}
TEXT_WIDTH = 74  # the text forms' lines; the package's check allows 78
TRAILING_BLANK = "\u2420"
NO_BREAK = "\x01"

# The characters beyond ASCII that the source may hold, for each form. The
# text forms drop the inverted question mark, as the Windows texts say.
ROFF_CHARACTERS = {"á": r"\('a", "ó": r"\('o", "ñ": r"\(~n", "¿": r"\(r?", "π": r"\(*p"}
ASCII_CHARACTERS = {"á": "a", "ó": "o", "ñ": "n", "¿": "", "π": "pi"}


class SourceError(Exception):
    pass


def routine_of(examples, name):
    path = f"{examples}/{name}.asm"
    with open(path, encoding="ascii") as file:
        lines = file.read().split("\n")
    begins = [i for i, line in enumerate(lines) if line == "; ---- routine begins"]
    ends = [i for i, line in enumerate(lines) if line == "; ---- routine ends"]
    if len(begins) != 1 or len(ends) != 1 or ends[0] <= begins[0] + 1:
        raise SourceError(f"{path}: no single pair of routine markers around a routine")
    return lines[begins[0] + 1 : ends[0]]


def selected_lines(source, reader, examples):
    """The source's lines for this reader, conditions and comments resolved,
    each routine put in place (as a code block of its own)."""
    names = READERS[reader]
    shown = [True]
    out = []
    for number, line in enumerate(source.split("\n"), 1):
        if line.startswith("%"):
            continue
        if line.startswith("@if "):
            wanted = line.split()[1:]
            if not wanted or any(w.lstrip("!") not in {"linux", "web", "windows", "readme"} for w in wanted):
                raise SourceError(f"line {number}: unknown reader in {line!r}")
            holds = any((w[1:] not in names) if w.startswith("!") else (w in names) for w in wanted)
            shown.append(shown[-1] and holds)
        elif line == "@end":
            if len(shown) == 1:
                raise SourceError(f"line {number}: @end without @if")
            shown.pop()
        elif not shown[-1]:
            continue
        elif line.startswith("@routine "):
            out.append(("routine", routine_of(examples, line.split()[1])))
        elif line.startswith("@"):
            raise SourceError(f"line {number}: unknown directive {line!r}")
        else:
            out.append(line)
    if len(shown) != 1:
        raise SourceError("an @if without its @end")
    return out


def blocks_of(lines):
    """Groups the lines into blocks: (kind, lines)."""
    blocks = []
    current = []

    def close():
        if current:
            blocks.append(classify(current[:]))
            current.clear()

    for line in lines:
        if isinstance(line, tuple):
            close()
            blocks.append(("code", line[1]))
        elif line.strip() == "":
            # An empty line inside code stays in it when more code follows.
            if current and current[0].startswith("    "):
                current.append("")
            else:
                close()
        else:
            if current and current[0].startswith("    ") and not line.startswith("    "):
                close()
            if line.startswith("#") or line.startswith("= "):
                close()
                blocks.append(classify([line]))
            else:
                current.append(line)
    close()
    return blocks


def classify(lines):
    first = lines[0]
    if first.startswith("    "):
        while lines and lines[-1] == "":
            lines.pop()
        return ("code", [line[4:] for line in lines])
    if first.startswith("= "):
        return ("title", first[2:].strip())
    if first.startswith("## "):
        return ("subsection", first[3:].strip())
    if first.startswith("# "):
        return ("section", first[2:].strip())
    if first.startswith("- "):
        return ("items", split_items(lines, "- "))
    if first.startswith(": "):
        return ("terms", split_items(lines, ": "))
    if first.startswith("| "):
        return ("lines", [line[2:] for line in lines])
    return ("paragraph", [line.strip() for line in lines])


def split_items(lines, mark):
    items = []
    for line in lines:
        if line.startswith(mark):
            items.append([line[len(mark) :].strip()])
        elif not items:
            raise SourceError(f"a list that starts with {line!r}")
        else:
            items[-1].append(line.strip())
    return items


def selected_blocks(blocks, reader):
    """The sections this reader gets: every one, or for README.txt the
    opening and the sections marked {readme}."""
    out = []
    keep = True
    for kind, content in blocks:
        if kind == "section":
            marked = content.endswith("{readme}")
            content = content.removesuffix("{readme}").strip()
            keep = reader != "readme" or marked
        if keep:
            out.append((kind, content))
    return without_empty_headings(out)


def without_empty_headings(blocks):
    """Leaves out each section and subsection that holds nothing for this
    reader, so that a heading needs no condition of its own."""
    rank = {"section": 1, "subsection": 2}
    out = []
    for kind, content in reversed(blocks):
        if kind in rank and (not out or rank.get(out[-1][0], 3) <= rank[kind]):
            continue
        out.append((kind, content))
    return out[::-1]


INLINE = re.compile(r"`([^`]+)`|\*([^*\s](?:[^*]*[^*\s])?)\*|<<([^>]+)>>")


# ---- the manual page --------------------------------------------------------


def in_form(text, forms, form):
    """The text with each character outside ASCII in the form's own spelling."""
    out = []
    for character in text:
        if ord(character) < 128:
            out.append(character)
        elif character in forms:
            out.append(forms[character])
        else:
            raise SourceError(f"no {form} form for {character!r}")
    return "".join(out)


def roff_escape(text):
    text = text.replace("\\", r"\e").replace("-", r"\-")
    return in_form(text, ROFF_CHARACTERS, "roff")


def roff_words(text):
    out = []
    at = 0
    for match in INLINE.finditer(text):
        out.append(roff_escape(text[at : match.start()]))
        if match.group(1) is not None:
            out.append(r"\fB" + roff_escape(match.group(1)) + r"\fR")
        elif match.group(2) is not None:
            out.append(r"\fI" + roff_escape(match.group(2)) + r"\fR")
        else:
            out.append(r"\fB" + roff_escape(match.group(3).upper()) + r"\fR")
        at = match.end()
    out.append(roff_escape(text[at:]))
    return "".join(out)


def roff_line(text):
    # A line that starts with a dot or a quote would be read as a request.
    return r"\&" + text if text[:1] in (".", "'") else text


def roff_code_line(line):
    blank = line.endswith(TRAILING_BLANK)
    line = roff_line(roff_escape(line.removesuffix(TRAILING_BLANK)))
    return line + ("\\ " if blank else "")


def render_man(blocks, version, date):
    out = [
        r'.\" The manual of tabrix, made by the build from docs/manual/tabrix.manual,',
        r'.\" the one source of every form of the manual: edit that file.',
        f'.TH TABRIX 1 "{date}" "tabrix {version}" "User Commands"',
    ]
    after_heading = True
    in_terms = False
    for kind, content in blocks:
        if kind == "title":
            continue
        if kind in ("section", "subsection"):
            name = content.upper() if kind == "section" else content
            macro = ".SH" if kind == "section" else ".SS"
            out.append(f'{macro} "{roff_words(name).replace(chr(34), chr(92) + "(dq")}"')
            after_heading = True
            in_terms = False
            continue
        if kind == "paragraph":
            if not after_heading:
                out.append(".PP")
            out.extend(roff_line(roff_words(line)) for line in content)
        elif kind == "items":
            for item in content:
                out.append(r".IP \(bu 2")
                out.extend(roff_line(roff_words(line)) for line in item)
        elif kind == "terms":
            for item in content:
                out.append(".TP")
                out.extend(roff_line(roff_words(line)) for line in item)
        elif kind == "lines":
            if not after_heading:
                out.append(".PP")
            for index, line in enumerate(content):
                out.append(roff_line(roff_words(line)))
                if index + 1 < len(content):
                    out.append(".br")
        elif kind == "code":
            # Code under a term is indented as the term's description is.
            out.extend([".RS", ".PP"] if in_terms else [".PP"])
            out.append(".nf")
            out.extend(roff_code_line(line) for line in content)
            out.append(".fi")
            if in_terms:
                out.append(".RE")
        after_heading = False
        in_terms = kind == "terms" or (in_terms and kind == "code")
    return "\n".join(out) + "\n"


# ---- the text forms ---------------------------------------------------------


def ascii_of(text):
    return in_form(text, ASCII_CHARACTERS, "ASCII")


def text_words(lines):
    text = " ".join(lines)
    whole = INLINE.fullmatch(text)

    # The blanks of a code or a reference become NO_BREAK until the line
    # is filled, so that neither is broken across two lines.
    def bare(match):
        if match.group(1) is not None:
            code = match.group(1)
            quoted = " " in code and '"' not in code and match is not whole
            return (f'"{code}"' if quoted else code).replace(" ", NO_BREAK)
        if match.group(2) is not None:
            return match.group(2)
        return f'"{match.group(3)}"'.replace(" ", NO_BREAK)

    return ascii_of(bare(whole) if whole else INLINE.sub(bare, text))


def fill(text, first, rest, width=TEXT_WIDTH):
    wrapper = textwrap.TextWrapper(
        width=width, initial_indent=first, subsequent_indent=rest,
        break_long_words=False, break_on_hyphens=False)
    return [line.replace(NO_BREAK, " ") for line in wrapper.wrap(text)] or [first.rstrip()]


def term_column(blocks, index):
    """The column where the descriptions of the list of terms that starts
    at blocks[index] begin, or 0 when its terms go on lines of their own."""
    terms = []
    for kind, content in blocks[index:]:
        if kind == "terms":
            terms.extend(text_words([item[0]]) for item in content)
        elif kind != "code":
            break
    widest = max(len(term) for term in terms)
    return 2 + widest + 3 if widest <= 26 else 0


def render_text(blocks):
    out = []

    def gap(lines):
        while out and out[-1] == "":
            out.pop()
        if out:
            out.extend([""] * lines)

    column = None
    for index, (kind, content) in enumerate(blocks):
        if kind != "terms" and kind != "code":
            column = None
        if kind == "title":
            gap(1)
            title = ascii_of(content)
            out.extend([title, "=" * len(title), ""])
        elif kind == "section":
            gap(2)
            title = ascii_of(content)
            out.extend([title, "-" * len(title), ""])
        elif kind == "subsection":
            gap(1)
            title = ascii_of(content)
            out.extend([title, "~" * len(title), ""])
        elif kind == "paragraph":
            out.extend(fill(text_words(content), "", ""))
            out.append("")
        elif kind == "items":
            for item in content:
                out.extend(fill(text_words(item), "  - ", "    "))
            out.append("")
        elif kind == "terms":
            if column is None:
                column = term_column(blocks, index)
            for item in content:
                term = text_words([item[0]])
                if column:
                    first = ("  " + term).ljust(column)
                    out.extend(fill(text_words(item[1:]), first, " " * column))
                else:
                    out.extend(fill(term, "", ""))
                    out.extend(fill(text_words(item[1:]), "  ", "  "))
                    out.append("")
            if column:
                out.append("")
        elif kind == "lines":
            out.extend(ascii_of(INLINE.sub(lambda m: m.group(1) or m.group(2) or m.group(3), line))
                       for line in content)
            out.append("")
        elif kind == "code":
            indent = "    " if column is not None else "  "
            for line in content:
                line = ascii_of(line.removesuffix(TRAILING_BLANK)).rstrip()
                out.append(indent + line if line else "")
            out.append("")
    while out and out[-1] == "":
        out.pop()
    for number, line in enumerate(out, 1):
        if len(line) > 78:
            raise SourceError(f"text line {number} is wider than 78 columns: {line!r}")
    return "\r\n".join(out) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description="Makes one reader's form of the manual.")
    parser.add_argument("reader", choices=sorted(READERS))
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--examples", required=True)
    arguments = parser.parse_args()

    with open(arguments.source, encoding="utf-8") as file:
        source = file.read()
    source = source.replace("@VERSION@", arguments.version).replace("@DATE@", arguments.date)
    try:
        blocks = selected_blocks(blocks_of(selected_lines(source, arguments.reader, arguments.examples)),
                                 arguments.reader)
        if arguments.reader in ("linux", "web"):
            text, newline = render_man(blocks, arguments.version, arguments.date), "\n"
        else:
            text, newline = render_text(blocks), ""
    except SourceError as error:
        sys.exit(f"{arguments.source}: {error}")
    with open(arguments.output, "w", encoding="ascii", newline=newline) as file:
        file.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Holds a manual page's options against the program's --help: every option
that --help prints must be in the page's OPTIONS section, with the same
value (`--dest DIR`, `--songlist html|text`).

  man_options.py PAGE.1[.gz] HELP_FILE     (exit 0 when they agree, else 1)

An option line of --help is one indented by at most six spaces that starts
with "-"; its head runs up to the first gap of two spaces. In the page, an
option is the tag line after a .TP in OPTIONS.
"""

import gzip
import re
import sys


def option_entry(head):
    """("--dest", "DIR") pairs of a head such as "-h, --help" or "--home <DIR>"."""
    tokens = head.replace(",", " ").split()
    names = [token for token in tokens if re.match(r"^--?[A-Za-z]", token)]
    value = "".join(token for token in tokens if token not in names).replace("<", "").replace(">", "")
    return {name: value for name in names}


def help_options(text):
    options = {}
    for line in text.splitlines():
        if re.match(r"^ {1,6}-", line):
            options.update(option_entry(re.split(r" {2,}", line.strip(), maxsplit=1)[0]))
    return options


def roff_text(line):
    """A tag line without its font macro, quotes and escapes."""
    line = re.sub(r"^\.(B|I|R|BI|IB|BR|RB|IR|RI)\s+", "", line)
    line = line.replace("\\-", "-").replace("\\c", "").replace('"', " ")
    return re.sub(r"\\f[BIRP]", "", line)


def page_options(page):
    options = {}
    section = None
    lines = page.splitlines()
    for index, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        elif section == "OPTIONS" and line.startswith(".TP") and index + 1 < len(lines):
            options.update(option_entry(roff_text(lines[index + 1])))
    return options


def main():
    page_path, help_path = sys.argv[1:3]
    opener = gzip.open if page_path.endswith(".gz") else open
    with opener(page_path, "rt", encoding="utf-8") as page:
        documented = page_options(page.read())
    with open(help_path, encoding="utf-8") as text:
        printed = help_options(text.read())
    if not printed:
        print("FAIL: no option found in the --help text %s" % help_path)
        return 1
    problems = []
    for name, value in sorted(printed.items()):
        if name not in documented:
            problems.append("%s is not in the manual page" % name)
        elif documented[name] != value:
            problems.append("%s takes %r in --help, %r in the manual page" % (name, value, documented[name]))
    for problem in problems:
        print("FAIL: %s: %s" % (page_path, problem))
    if not problems:
        print("%s lists every option of --help: %s" % (page_path, " ".join(sorted(printed))))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Prints one value of talviron.ini as the programs read it:

    tools/ini_value.py FILE SECTION KEY

The programs read the file with QSettings' INI format (settings/Settings.cpp),
so this follows Qt's rules rather than a plain key=value split: a ';' outside
double quotes starts a comment, quotes keep blanks, ';' and ',' and may span
lines, backslash escapes work inside and outside quotes, blanks around an
unquoted value are dropped, an unquoted ',' makes a list that the programs
join with ',' again, and a value starting with '@' is one of Qt's typed
values ('@@' stands for a single '@'). The last of several equal keys wins.
A missing file, section or key prints nothing, as the programs then see an
empty text. Only text values are meant: the file holds nothing else. A
default_password that these rules read as another text than the file
shows, the programs refuse (settings/Settings.cpp); this prints what the
rules read all the same.
"""

import sys

SPACE = b" \t\n\r"
ESCAPES = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
           '"': '"', "?": "?", "'": "'", "\\": "\\"}
HEX = "0123456789abcdefABCDEF"


def lines(data):
    """(line, position of its first '=' outside quotes or -1), comments dropped."""
    i, n = 0, len(data)
    while True:
        while i < n and data[i:i + 1] in (b" ", b"\t", b"\n", b"\r"):
            i += 1
        start, equals, quoted = i, -1, False
        while i < n:
            ch = data[i:i + 1]
            i += 1
            if ch == b"=":
                if not quoted and equals == -1:
                    equals = i - 1 - start
            elif ch in (b"\n", b"\r"):
                if i == start + 1:
                    start += 1
                elif not quoted:
                    i -= 1
                    break
            elif ch == b"\\":
                if i < n:
                    first = data[i:i + 1]
                    i += 1
                    if i < n and {first, data[i:i + 1]} == {b"\n", b"\r"}:
                        i += 1
            elif ch == b'"':
                quoted = not quoted
            elif ch == b";":
                if i == start + 1:
                    # A comment line: skipped with the blanks after it.
                    while i < n and data[i:i + 1] not in (b"\n", b"\r"):
                        i += 1
                    while i < n and data[i:i + 1] in (b" ", b"\t", b"\n", b"\r"):
                        i += 1
                    start = i
                elif not quoted:
                    i -= 1
                    break
        if i <= start:
            return
        yield data[start:i], equals


def unescaped_key(raw):
    text = raw.decode("utf-8", "replace")
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch == "\\":
            out.append("/")
            i += 1
            continue
        if ch != "%" or i == len(text) - 1:
            out.append(ch)
            i += 1
            continue
        digits, first = (4, i + 2) if text[i + 1] == "U" else (2, i + 1)
        code = text[first:first + digits]
        if len(code) == digits and all(c in HEX for c in code):
            out.append(chr(int(code, 16)))
            i = first + digits
        else:
            out.append("%")
            i += 1
    return "".join(out)


def unescaped_values(raw):
    """The value's texts: one, or several when an unquoted ',' made a list."""
    values, text = [], ""
    quoted_now = quoted_value = False
    i, n = 0, len(raw)

    def skip_blanks(i):
        while i < n and raw[i:i + 1] in (b" ", b"\t"):
            i += 1
        return i

    def chopped(text, limit):
        # Blanks the file ends an unquoted value with are not part of it;
        # escaped or quoted ones (before limit) are.
        end = len(text)
        while end > limit and text[end - 1] in " \t":
            end -= 1
        return text[:end]

    i = skip_blanks(i)
    limit = 0
    while i < n:
        ch = raw[i:i + 1]
        if ch == b"\\":
            i += 1
            if i >= n:
                # A backslash at the very end: the value stays as it is.
                values.append(text)
                return values
            esc = raw[i:i + 1].decode("latin-1")
            i += 1
            if esc in ESCAPES:
                text += ESCAPES[esc]
            elif esc == "x" and i >= n:
                values.append(text)
                return values
            elif (esc == "x" and raw[i:i + 1].decode("latin-1") in HEX) or esc in "01234567":
                base, allowed, code = (16, HEX, 0) if esc == "x" else (8, "01234567", int(esc))
                while i < n and raw[i:i + 1].decode("latin-1") in allowed:
                    code = (code * base + int(raw[i:i + 1].decode(), base)) & 0xFFFF
                    i += 1
                text += chr(code)
            elif esc in ("\n", "\r") and i < n and raw[i:i + 1] in (b"\n", b"\r") and raw[i:i + 1] != esc.encode():
                i += 1
            limit = len(text)
        elif ch == b'"':
            i += 1
            quoted_value = True
            quoted_now = not quoted_now
            if not quoted_now:
                i = skip_blanks(i)
                limit = len(text)
        elif ch == b"," and not quoted_now:
            values.append(text if quoted_value else chopped(text, limit))
            text, quoted_value, limit = "", False, 0
            i = skip_blanks(i + 1)
        else:
            j = i + 1
            while j < n and raw[j:j + 1] not in (b"\\", b'"', b","):
                j += 1
            text += raw[i:j].decode("utf-8", "replace")
            i = j
    values.append(text if quoted_value else chopped(text, limit))
    return values


def typed(text):
    """A value as the programs' text: Qt's '@' forms."""
    if text.startswith("@"):
        if text.endswith(")"):
            if text.startswith("@String("):
                return text[8:-1]
            if text.startswith("@ByteArray("):
                return text[11:-1]
            if text.startswith(("@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(")) or text == "@Invalid()":
                return ""
        if text.startswith("@@"):
            return text[1:]
    return text


def as_utf8(data):
    """The file's bytes in UTF-8, whatever Notepad saved it in: UTF-16 with its
    byte-order mark, UTF-8 with one, UTF-8 without one when the bytes are
    UTF-8, or else Windows-1251 (the ANSI code page of a Ukrainian Windows)."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace").encode()
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace").encode()
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:]
    try:
        data.decode("utf-8")
        return data
    except UnicodeDecodeError:
        return data.decode("cp1251", "replace").encode()


def value(data, section, key):
    data = as_utf8(data)
    current, found = "", ""
    for line, equals in lines(data):
        if line.startswith(b"["):
            end = line.find(b"]")
            name = (line[1:end] if end >= 0 else line[1:]).strip(SPACE)
            if name.lower() == b"general":
                current = ""
            elif name.lower() == b"%general":
                current = name[1:].decode("latin-1")
            else:
                current = unescaped_key(name)
            continue
        if equals < 0 or current != section:
            continue
        if unescaped_key(line[:equals].strip(SPACE)) != key:
            continue
        texts = [typed(t) for t in unescaped_values(line[equals + 1:])]
        found = ",".join(texts)
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: ini_value.py FILE SECTION KEY")
    path, section, key = sys.argv[1:]
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return
    sys.stdout.write(value(data, section, key))


if __name__ == "__main__":
    main()

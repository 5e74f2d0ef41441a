#!/usr/bin/env python3
"""Test signer: signs list, message and URL files with a private key file.

  sign_list.py --key KEY text [--digest big-endian] [--zero-tail N]
      signs standard input as it stands; prints the 80 hex digits (r, s).
  sign_list.py --key KEY vxl|msg IN OUT [--eol crlf|lf|none]
      signs the payload lines of IN and writes IN plus a "sign=" line.
  sign_list.py --key KEY url IN OUT [--header TEXT]
      writes TEXT, a "[signature]" section and IN as the signed text.

The digest is read the checker's way: SHA-1's words H0..H4 as a little-endian
integer, H0 lowest. --digest big-endian signs the usual big-endian reading,
which the checker must reject. --zero-tail N retries until the last N
signature bytes are zero (for tokens cut short).
"""

import argparse
import hashlib
import os
import secrets
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import lan  # noqa: E402

PIECE = 1022  # characters per piece of a line, as the checker reads them
WHITESPACE = b" \t\n\v\f\r"


def digest_value(text, reading="part"):
    d = hashlib.sha1(text).digest()
    if reading == "big-endian":
        return int.from_bytes(d, "big")
    # Each word least significant byte first, H0 first, read little-endian.
    return int.from_bytes(b"".join(d[k:k + 4][::-1] for k in range(0, 20, 4)), "little")


def sign_value(e, key, zero_tail=0, rng=secrets.SystemRandom()):
    p, q, g, x = key["p"], key["q"], key["g"], key["x"]
    while True:
        k = rng.randrange(1, q)
        r = pow(g, k, p) % q
        s = pow(k, -1, q) * (e + x * r) % q
        if r == 0 or s == 0:
            continue
        sig = lan.to_le(r, 20) + lan.to_le(s, 20)
        if zero_tail and any(sig[-zero_tail:]):
            continue
        return sig


def sign(text, key, reading="part", zero_tail=0):
    return sign_value(digest_value(text, reading), key, zero_tail)


def pieces(data):
    out, start = [], 0
    while start < len(data):
        end = data.find(b"\n", start, start + PIECE)
        end = start + PIECE if end < 0 else end + 1
        out.append(data[start:end])
        start = end
    return out


def line_signed_text(data, prefix):
    text = []
    for piece in pieces(data):
        if piece[:4].lower() == prefix:
            text.append(piece)
        elif piece[:5].lower() == b"sign=":
            break
    return b"".join(text)


def url_signed_text(data):
    """The signed text of a URL file, found by the checker's rules."""
    pos = data.index(b"[signature]") + len(b"[signature]")
    pos = min(pos + 1, len(data))
    while pos < len(data) and data[pos] in WHITESPACE:
        pos += 1
    while pos < len(data) and data[pos] not in WHITESPACE:
        pos += 1
    while pos < len(data) and data[pos] in WHITESPACE:
        pos += 1
    return data[pos:]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--key", required=True)
    parser.add_argument("mode", choices=("text", "vxl", "msg", "url"))
    parser.add_argument("files", nargs="*")
    parser.add_argument("--digest", choices=("part", "big-endian"), default="part")
    parser.add_argument("--zero-tail", type=int, default=0)
    parser.add_argument("--eol", choices=("crlf", "lf", "none"), default="crlf")
    parser.add_argument("--header", default="")
    args = parser.parse_args()
    key = lan.read_key(args.key)
    if "x" not in key:
        sys.exit("sign_list: %s holds no private key" % args.key)

    if args.mode == "text":
        print(sign(sys.stdin.buffer.read(), key, args.digest, args.zero_tail).hex())
        return
    if len(args.files) != 2:
        sys.exit("sign_list: %s needs IN and OUT" % args.mode)
    with open(args.files[0], "rb") as f:
        data = f.read()
    if args.mode in ("vxl", "msg"):
        if data and not data.endswith(b"\n"):
            sys.exit("sign_list: %s does not end with a line end" % args.files[0])
        prefix = b"url=" if args.mode == "vxl" else b"msg="
        sig = sign(line_signed_text(data, prefix), key, args.digest, args.zero_tail)
        eol = {"crlf": b"\r\n", "lf": b"\n", "none": b""}[args.eol]
        out = data + b"sign=" + sig.hex().encode() + eol
    else:
        head = args.header.encode() + b"[signature]\n"
        placeholder = b"0" * 80
        sig = sign(url_signed_text(head + placeholder + b"\n" + data), key, args.digest, args.zero_tail)
        out = head + sig.hex().encode() + b"\n" + data
    with open(args.files[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

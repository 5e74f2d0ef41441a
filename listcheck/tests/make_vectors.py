#!/usr/bin/env python3
"""Random cross-check vectors for the checker's big-number operations.

  make_vectors.py --key KEY --seed N --count K --out FILE

Each line is an operation name and its operands and results in hexadecimal
(integers most significant digit first), computed with the generator tool's
arithmetic and the test signer, never with the checker's code.
"""

import argparse
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tools"))
sys.path.insert(0, here)
import lan  # noqa: E402
import sign_list  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    key = lan.read_key(args.key)
    p, q, g, y = key["p"], key["q"], key["g"], key["y"]
    rp, rq = 1 << lan.P_BITS, 1 << lan.Q_BITS
    rng = random.Random(args.seed)
    lines = []

    def emit(*fields):
        lines.append(" ".join(str(f) if isinstance(f, str) else "%x" % f for f in fields))

    for n in range(args.count):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(1, 65)))
        emit("pack", data.hex(), ",".join("%x" % v for v in lan.pack_lan(data)))

        # Operands below the modulus, as the checker uses them, and some up to
        # 2^(16n), where the final subtraction has to repeat or stop in time.
        for name, m, r, limbs in (("multp", p, rp, lan.P_LIMBS), ("multq", q, rq, lan.Q_LIMBS)):
            top = m if n % 4 else r
            a, b = rng.randrange(top), rng.randrange(top)
            emit(name, a, b, lan.mult_mod_lan(a, b, m, limbs))

        v = rng.randrange(rp)
        emit("privp", v, lan.priv_lan(v, p, lan.P_LIMBS))
        v = rng.randrange(p)
        emit("privq", v, lan.priv_lan(v, q, lan.P_LIMBS))

        s = rng.randrange(1, q)
        emit("invert", s, lan.invert_lan(s, q))

        for width in (lan.G_WINDOW, lan.Y_WINDOW):
            chunk = rng.getrandbits(lan.CHUNK_BITS) >> rng.randrange(lan.CHUNK_BITS)
            wins = lan.windows(chunk, width)
            emit("stel", width, chunk, *["%x:%x" % (value, end) for value, end in wins])

        # Exponents past q, and with all-zero chunks, must still give g^u1*y^u2.
        u1 = rng.randrange(rq) if n % 3 else rng.randrange(q) & ~((1 << 80) - 1)
        u2 = rng.randrange(rq) if n % 5 else 0
        emit("expmod", u1, u2, pow(g, u1, p) * pow(y, u2, p) * rp % p)

        text = bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 200)))
        digest = sign_list.digest_value(text)
        sig = sign_list.sign_value(digest, key, rng=rng)
        emit("sign", lan.to_le(digest, 20).hex(), sig.hex(), "0")
        big = sign_list.sign_value(sign_list.digest_value(text, "big-endian"), key, rng=rng)
        emit("sign", lan.to_le(digest, 20).hex(), big.hex(), "3855")

    emit("expmod", 0, 0, rp % p)
    with open(args.out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

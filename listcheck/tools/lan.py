"""Arithmetic and key handling behind the checker's verification constants.

The checker keeps numbers as little-endian arrays of 16-bit limbs and works in
Montgomery form; the functions here compute the same results with Python's
integers, so the tables the checker is built with, and the test vectors that
cross-check its arithmetic, come from one independent place.
"""

import secrets

P_BITS = 512
Q_BITS = 160
P_LIMBS = P_BITS // 16
Q_LIMBS = Q_BITS // 16
CHUNK_BITS = 40          # each 160-bit exponent is cut into four 40-bit chunks
CHUNKS = Q_BITS // CHUNK_BITS
G_WINDOW = 5             # window width for the generator's exponent chunks
Y_WINDOW = 2             # window width for the key's exponent chunks


# --- integers and their encodings -------------------------------------------

def to_le(value, width):
    return value.to_bytes(width, "little")


def from_le(data):
    return int.from_bytes(data, "little")


def pack_lan(data):
    """Little-endian bytes to 16-bit limbs; an odd final byte fills a low half."""
    return [data[k] | ((data[k + 1] << 8) if k + 1 < len(data) else 0)
            for k in range(0, len(data), 2)]


def minus_inverse16(m):
    """-m^-1 mod 2^16, the Montgomery limb factor of an odd modulus."""
    return (-pow(m, -1, 1 << 16)) % (1 << 16)


def mult_mod_lan(a, b, m, n):
    """The checker's Montgomery product a*b*2^(-16n) mod m, not always below m.

    The limb-by-limb loop ends with a*b plus the unique multiple U*m (U below
    2^16n) that clears the low n limbs, shifted right by n limbs; m is then
    subtracted while the sum does not fit in n limbs.
    """
    r = 1 << (16 * n)
    u = (-a * b * pow(m, -1, r)) % r
    t = (a * b + u * m) >> (16 * n)
    while t >= r:
        t -= m
    return t


def priv_lan(value, m, steps):
    """The checker's one-limb reduction steps: (value + U*m) / 2^(16*steps)."""
    r = 1 << (16 * steps)
    u = (-value * pow(m, -1, r)) % r
    return (value + u * m) >> (16 * steps)


def invert_lan(value, q):
    return pow(value, -1, q)


def windows(chunk, width, bits=CHUNK_BITS):
    """Left-to-right sliding windows of one exponent chunk.

    Yields (odd value, bit position where the window ends), highest first:
    from the highest set bit not yet used, take up to `width` bits downwards
    and drop the window's trailing zero bits.
    """
    out = []
    pos = bits - 1
    while pos >= 0:
        if not (chunk >> pos) & 1:
            pos -= 1
            continue
        low = max(pos - width + 1, 0)
        while not (chunk >> low) & 1:
            low += 1
        out.append(((chunk >> low) & ((1 << (pos - low + 1)) - 1), low))
        pos = low - 1
    return out


def chunks(exponent):
    return [(exponent >> (CHUNK_BITS * i)) & ((1 << CHUNK_BITS) - 1) for i in range(CHUNKS)]


# --- DSA domain parameters and keys --------------------------------------------

def is_probable_prime(n, rounds=40, rng=secrets.SystemRandom()):
    if n < 2:
        return False
    for small in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % small == 0:
            return n == small
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def generate_parameters(rng=secrets.SystemRandom()):
    """A 160-bit prime q and a 512-bit prime p with q | p-1, and g of order q."""
    while True:
        q = rng.getrandbits(Q_BITS) | (1 << (Q_BITS - 1)) | 1
        if not is_probable_prime(q):
            continue
        for _ in range(4096):
            x = rng.getrandbits(P_BITS) | (1 << (P_BITS - 1))
            p = x - (x % (2 * q)) + 1
            if p.bit_length() == P_BITS and is_probable_prime(p):
                break
        else:
            continue
        e = (p - 1) // q
        h = 2
        while True:
            g = pow(h, e, p)
            if g != 1:
                return p, q, g
            h += 1


def generate_key(p, q, g, rng=secrets.SystemRandom()):
    x = rng.randrange(1, q)
    return x, pow(g, x, p)


def check_key(key):
    """Raises ValueError unless p, q, g and y satisfy the DSA relations."""
    p, q, g, y = key["p"], key["q"], key["g"], key["y"]
    if p.bit_length() != P_BITS or q.bit_length() != Q_BITS:
        raise ValueError("p must have 512 bits and q 160 bits")
    if not (is_probable_prime(p) and is_probable_prime(q)):
        raise ValueError("p and q must be prime")
    if (p - 1) % q:
        raise ValueError("q must divide p-1")
    for name, v in (("g", g), ("y", y)):
        if not 1 < v < p or pow(v, q, p) != 1:
            raise ValueError(name + " must be an element of order q")
    if "x" in key and pow(g, key["x"], p) != y:
        raise ValueError("y does not match the private key x")


KEY_FIELDS = ("p", "q", "g", "y", "x")


def read_key(path):
    key = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, value = line.partition("=")
            name = name.strip()
            if name not in KEY_FIELDS:
                raise ValueError("%s: unknown field %r" % (path, name))
            key[name] = int(value.strip(), 16)
    for name in ("p", "q", "g", "y"):
        if name not in key:
            raise ValueError("%s: field %s is missing" % (path, name))
    return key


def write_key(path, key, private):
    fields = KEY_FIELDS if private else KEY_FIELDS[:4]
    lines = ["# ravlo-listcheck DSA %s key (hexadecimal)\n" % ("private" if private else "public")]
    lines += ["%s = %x\n" % (name, key[name]) for name in fields]
    # Created owner-only from the start, so a private half is never readable by others.
    import os
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600 if private else 0o644)
    with os.fdopen(fd, "w", encoding="ascii") as f:
        f.writelines(lines)


# --- the checker's tables ------------------------------------------------------

def montgomery(value, p):
    return value * (1 << P_BITS) % p


def generator_table(p, g):
    """g^(j*2^(40i)) mod p in Montgomery form, i = 0..3 major, odd j = 1..31."""
    out = []
    for i in range(CHUNKS):
        base = pow(g, 1 << (CHUNK_BITS * i), p)
        out += [montgomery(pow(base, j, p), p) for j in range(1, 1 << G_WINDOW, 2)]
    return out


def key_table(p, y):
    """The key as four pre-raised values y^(2^(40i)) mod p in Montgomery form."""
    return [montgomery(pow(y, 1 << (CHUNK_BITS * i), p), p) for i in range(CHUNKS)]


def constants(key):
    p, q, g, y = key["p"], key["q"], key["g"], key["y"]
    return {
        "qLAN": to_le(q, 20),
        "pLAN": to_le(p, 64),
        "aLAN": b"".join(to_le(v, 64) for v in generator_table(p, g)),
        "PublicKey": b"".join(to_le(v, 64) for v in key_table(p, y)),
        # Turns a Montgomery product modulo q back into a plain product.
        "c2kLAN": to_le(pow(2, 2 * Q_BITS, q), 20),
        # After 32 one-limb steps by q and one Montgomery product with this value,
        # a 512-bit number is back to itself modulo q: 2^(512+160) mod q.
        "cknLAN": to_le(pow(2, P_BITS + Q_BITS, q), 20),
        "pMinvLAN": minus_inverse16(p),
        "qMinvLAN": minus_inverse16(q),
    }

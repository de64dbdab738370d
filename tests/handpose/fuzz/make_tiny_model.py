#!/usr/bin/env python3
"""Writes tiny_model.tflite: a small TensorFlow Lite graph with every operator the hand-pose
networks use (half-float weights and their dequantisation, convolution, PReLU, depthwise
convolution, addition, max pooling, channel padding, bilinear resizing, concatenation, reshape,
mean, fully connected, logistic), 8×8×3 input. It seeds the reader's fuzzer, where the real
networks (megabytes each) run a few inputs a second and this one thousands.

The flatbuffer is written by hand: every table is followed by the objects it points to, so that
all offsets point forward, as the format requires."""
import random
import struct
import sys

U8, I8, I32, U32 = "B", "b", "i", "I"


class Table:
    def __init__(self, fields):
        self.fields = fields  # list of (id, kind, value); kind "obj" for an offset to an object


class Vec:
    def __init__(self, kind, items):
        self.kind, self.items = kind, items


def string(text):
    return Vec(U8, list(text.encode()))


def align(buf, n=4):
    while len(buf) % n:
        buf.append(0)


def write(buf, obj):
    align(buf)
    if isinstance(obj, Vec):
        pos = len(buf)
        buf += struct.pack("<I", len(obj.items))
        if obj.kind == "obj":
            slots = []
            for _ in obj.items:
                slots.append(len(buf))
                buf += b"\0\0\0\0"
            for slot, item in zip(slots, obj.items):
                child = write(buf, item)
                struct.pack_into("<I", buf, slot, child - slot)
        else:
            for item in obj.items:
                buf += struct.pack("<" + obj.kind, item)
        return pos
    fields = sorted(obj.fields)
    count = max((f[0] for f in fields), default=-1) + 1
    layout, size = {}, 4
    for fid, kind, _ in fields:
        width = 4 if kind == "obj" else struct.calcsize(kind)
        size = (size + width - 1) // width * width
        layout[fid] = size
        size += width
    size = (size + 3) // 4 * 4
    vtable = len(buf)
    buf += struct.pack("<HH", 4 + 2 * count, size)
    for fid in range(count):
        buf += struct.pack("<H", layout.get(fid, 0))
    align(buf)
    table = len(buf)
    buf += bytes(size)
    struct.pack_into("<i", buf, table, table - vtable)
    children = []
    for fid, kind, value in fields:
        at = table + layout[fid]
        if kind == "obj":
            children.append((at, value))
        else:
            struct.pack_into("<" + kind, buf, at, value)
    for at, child in children:
        pos = write(buf, child)
        struct.pack_into("<I", buf, at, pos - at)
    return table


def main(path):
    random.seed(7)
    tensors, buffers = [], [Table([])]  # buffer 0 is the empty one

    def tensor(name, shape, kind=0, data=None):
        fields = [(0, "obj", Vec(I32, shape)), (1, I8, kind), (3, "obj", string(name))]
        if data is not None:
            buffers.append(Table([(0, "obj", Vec(U8, list(data)))]))
            fields.append((2, U32, len(buffers) - 1))
        tensors.append(Table(fields))
        return len(tensors) - 1

    def count(shape):
        n = 1
        for d in shape:
            n *= d
        return n

    def halves(shape):
        return b"".join(struct.pack("<e", random.uniform(-0.5, 0.5)) for _ in range(count(shape)))

    def floats(shape):
        return b"".join(struct.pack("<f", random.uniform(-0.5, 0.5)) for _ in range(count(shape)))

    def ints(values):
        return b"".join(struct.pack("<i", v) for v in values)

    codes = [0, 2, 3, 4, 6, 9, 14, 17, 22, 23, 34, 40, 54]
    ops = []

    def op(code, inputs, outputs, options_type=0, options=None):
        fields = [(0, U32, codes.index(code)), (1, "obj", Vec(I32, inputs)), (2, "obj", Vec(I32, outputs))]
        if options is not None:
            fields += [(3, U8, options_type), (4, "obj", options)]
        ops.append(Table(fields))

    def weights(name, shape):
        half = tensor(name + "/fp16", shape, 1, halves(shape))
        full = tensor(name, shape, 0)
        op(6, [half], [full])
        return full

    x = tensor("input", [1, 8, 8, 3])
    w = weights("conv/w", [4, 3, 3, 3])
    b = tensor("conv/b", [4], 0, floats([4]))
    c = tensor("conv", [1, 4, 4, 4])
    op(3, [x, w, b], [c], 1, Table([(0, U8, 0), (1, I32, 2), (2, I32, 2), (3, U8, 1)]))
    alpha = tensor("prelu/alpha", [1, 1, 4], 0, floats([1, 1, 4]))
    p = tensor("prelu", [1, 4, 4, 4])
    op(54, [c, alpha], [p])
    dw = weights("dw/w", [1, 3, 3, 4])
    dwb = tensor("dw/b", [4], 0, floats([4]))
    d = tensor("dw", [1, 4, 4, 4])
    op(4, [p, dw, dwb], [d], 2, Table([(0, U8, 0), (1, I32, 1), (2, I32, 1), (3, I32, 1), (4, U8, 3)]))
    s = tensor("add", [1, 4, 4, 4])
    op(0, [p, d], [s], 11, Table([(0, U8, 1)]))
    m = tensor("pool", [1, 2, 2, 4])
    op(17, [s], [m], 5, Table([(0, U8, 1), (1, I32, 2), (2, I32, 2), (3, I32, 2), (4, I32, 2)]))
    pads = tensor("pad/amounts", [4, 2], 2, ints([0, 0, 0, 0, 0, 0, 0, 4]))
    q = tensor("pad", [1, 2, 2, 8])
    op(34, [m, pads], [q], 22, Table([]))
    size = tensor("resize/size", [2], 2, ints([4, 4]))
    r = tensor("resize", [1, 4, 4, 8])
    op(23, [q, size], [r], 15, Table([(3, U8, 1)]))
    j = tensor("concat", [1, 4, 4, 12])
    op(2, [r, s], [j], 10, Table([(0, I32, 3)]))
    shape = tensor("reshape/shape", [3], 2, ints([1, 16, 12]))
    k = tensor("reshape", [1, 16, 12])
    op(22, [j, shape], [k])
    axes = tensor("mean/axes", [2], 2, ints([1, 2]))
    mean = tensor("mean", [1, 12])
    op(40, [j, axes], [mean], 27, Table([]))
    fw = weights("fc/w", [5, 12])
    fb = tensor("fc/b", [5], 0, floats([5]))
    f = tensor("fc", [1, 5])
    op(9, [mean, fw, fb], [f], 8, Table([]))
    out = tensor("score", [1, 5])
    op(14, [f], [out])

    subgraph = Table([(0, "obj", Vec("obj", tensors)), (1, "obj", Vec(I32, [x])),
                      (2, "obj", Vec(I32, [out, k])), (3, "obj", Vec("obj", ops)),
                      (4, "obj", string("main"))])
    opcodes = [Table([(0, I8, min(code, 127)), (3, I32, code)]) for code in codes]
    model = Table([(0, U32, 3), (1, "obj", Vec("obj", opcodes)), (2, "obj", Vec("obj", [subgraph])),
                   (3, "obj", string("tiny")), (4, "obj", Vec("obj", buffers))])
    buf = bytearray(b"\0\0\0\0TFL3")
    root = write(buf, model)
    struct.pack_into("<I", buf, 0, root)
    with open(path, "wb") as f:
        f.write(buf)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tiny_model.tflite")

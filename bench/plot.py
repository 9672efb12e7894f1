"""Draws the throughput of one transfer over time as a PNG, with Python's standard library only
(zlib and struct): the received file's size at each look, turned into MB/s over steps of at
least 100 ms."""

import struct
import zlib

WIDTH, HEIGHT = 720, 360
LEFT, RIGHT, TOP, BOTTOM = 60, 20, 20, 40

# A 3 x 5 pixel font for the axis figures.
GLYPHS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001001001001",
    "8": "111101111101111", "9": "111101111001111", ".": "000000000000010", "s": "000011110001110",
    "M": "101111111101101", "B": "110101110101110", "/": "001001010100100", " ": "000000000000000",
}


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = bytearray(b"\xff" * (width * height * 3))

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 3
            self.pixels[i:i + 3] = bytes(colour)

    def line(self, x0, y0, x1, y1, colour, thick=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for s in range(steps + 1):
            x = round(x0 + (x1 - x0) * s / steps)
            y = round(y0 + (y1 - y0) * s / steps)
            for dx in range(thick):
                for dy in range(thick):
                    self.dot(x + dx, y + dy, colour)

    def text(self, x, y, text, colour=(0, 0, 0), scale=2):
        for char in text:
            glyph = GLYPHS.get(char, GLYPHS[" "])
            for row in range(5):
                for column in range(3):
                    if glyph[row * 3 + column] == "1":
                        for dx in range(scale):
                            for dy in range(scale):
                                self.dot(x + column * scale + dx, y + row * scale + dy, colour)
            x += 4 * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(self.pixels[y * self.width * 3:(y + 1) * self.width * 3])
                       for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def rates(samples):
    """(time, MB/s) between consecutive (time, bytes) samples at least 100 ms apart."""
    out = []
    last_time, last_size = samples[0] if samples else (0, 0)
    for when, size in samples[1:]:
        if when - last_time >= 0.095:
            out.append(((when + last_time) / 2, (size - last_size) / (when - last_time) / 1e6))
            last_time, last_size = when, size
    return out


def throughput_png(path, samples):
    points = rates(samples)
    canvas = Canvas(WIDTH, HEIGHT)
    end = max([when for when, _ in points] + [1.0])
    seconds = int(end) + 1
    top = max([rate for _, rate in points] + [100.0])
    step = 100 if top <= 1000 else 200
    ceiling = (int(top / step) + 1) * step
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def xy(when, rate):
        return LEFT + int(when / seconds * plot_w), TOP + plot_h - int(rate / ceiling * plot_h)

    grey, black, blue = (210, 210, 210), (0, 0, 0), (20, 70, 200)
    for value in range(0, ceiling + 1, step):
        _, y = xy(0, value)
        canvas.line(LEFT, y, LEFT + plot_w, y, grey)
        label = str(value)
        canvas.text(LEFT - 8 - len(label) * 8, y - 5, label)
    tick = 1 if seconds <= 10 else 2
    for second in range(0, seconds + 1, tick):
        x, _ = xy(second, 0)
        canvas.line(x, TOP + plot_h, x, TOP + plot_h + 5, black)
        canvas.text(x - 4 * len(str(second)), TOP + plot_h + 10, str(second))
    canvas.line(LEFT, TOP, LEFT, TOP + plot_h, black)
    canvas.line(LEFT, TOP + plot_h, LEFT + plot_w, TOP + plot_h, black)
    canvas.text(LEFT + 6, 4, "MB/s")
    canvas.text(LEFT + plot_w - 8, TOP + plot_h + 24, "s")
    previous = None
    for when, rate in points:
        point = xy(when, rate)
        if previous:
            canvas.line(previous[0], previous[1], point[0], point[1], blue, 2)
        previous = point
    with open(path, "wb") as out:
        out.write(canvas.png())

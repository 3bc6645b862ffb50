#!/usr/bin/python3
"""Draws every image the editor embeds and writes them into resources/images/.

Run with Debian's Python 3 and Pillow (package python3-pil); text uses the DejaVu
fonts of package fonts-dejavu-core. The output is deterministic, so re-running the
script on an unchanged file gives byte-identical PNGs.

Geometry the editor code depends on (positions are in editor pixels of the fixed
1000 x 750 window; the background is drawn at twice that size so that it stays
sharp on 2x displays):

- bg.png: 2000 x 1500, drawn over the whole window with fillDestination.
- Knob filmstrips: 4 rows x 32 columns of square cells, frame f at column f % 32,
  row f // 32; the code takes the cell size from width / 32 (256 here). Frame f
  shows value f / 127, the pointer turning from -135 to +135 degrees.
- Two-frame strips: off / inactive on the left half, on / active on the right.
- fxselect_strip.png: nine frames side by side; frame k lights light k. The strip
  is drawn into a 115 px high area whose height is clicked in 12 px bands, so
  light k is centred at (12k + 6) / 115 of the strip height.
- undoredo.png: greyscale, undo icon in the left half, redo in the right, dark on
  white; the code shrinks each half twentyfold and keeps the dark strokes.
- hp-sym.png: greyscale headphone symbol, dark on white, 3:2.
"""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "images")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

SANS = "DejaVuSans.ttf"
SANS_BOLD = "DejaVuSans-Bold.ttf"

# Palette ------------------------------------------------------------------------
BASE_TOP = (25, 27, 30)
BASE_BOTTOM = (13, 14, 16)
CARD_TOP = (33, 35, 39)
CARD_BOTTOM = (25, 27, 30)
CARD_EDGE = (50, 54, 59)
ROW_FILL = (38, 41, 45)
INSET = (10, 11, 12)
INSET_EDGE = (44, 47, 52)
LIGHT_TOP = (224, 226, 228)
LIGHT_BOTTOM = (196, 199, 203)
LIGHT_EDGE = (140, 144, 149)
TEXT = (234, 236, 238)
TEXT_DIM = (150, 156, 163)
TEXT_FAINT = (96, 102, 109)
ACCENT = (0x66, 0xFF, 0x44)
LANE_COLOURS = [(0x66, 0xFF, 0x44), (0x2D, 0x8A, 0x4E), (0xD8, 0xD8, 0xD8)]

EFFECT_NAMES = ["bitcrush", "delay", "flanger", "grain", "overdrive",
                "pitch", "reverb", "repeater", "waveshaper"]

_font_cache = {}


def font(name, size_px):
    key = (name, int(round(size_px)))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(os.path.join(FONT_DIR, name), key[1])
    return _font_cache[key]


def rgba(rgb, alpha=255):
    return (rgb[0], rgb[1], rgb[2], alpha)


def vertical_gradient(size, top, bottom):
    """An RGBA image of the given size fading from top to bottom colour."""
    w, h = max(1, int(size[0])), max(1, int(size[1]))
    mask = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    return Image.composite(Image.new("RGBA", (w, h), rgba(bottom)),
                           Image.new("RGBA", (w, h), rgba(top)), mask)


def save_png(image, name):
    path = os.path.join(OUT_DIR, name)
    image.save(path, "PNG", optimize=True)
    print("%-26s %5d x %-5d %9d bytes" % (name, image.width, image.height,
                                          os.path.getsize(path)))


# Drawing at a supersampled scale -------------------------------------------------
class Canvas:
    """An RGBA surface addressed in layout units and drawn at `scale` pixels per unit."""

    def __init__(self, width, height, scale, fill=(0, 0, 0, 0)):
        self.scale = scale
        self.image = Image.new("RGBA", (int(width * scale), int(height * scale)), fill)

    def s(self, v):
        return int(round(v * self.scale))

    def box(self, x, y, w, h):
        return (self.s(x), self.s(y), self.s(x + w) - 1, self.s(y + h) - 1)

    def rounded(self, x, y, w, h, radius, fill):
        ImageDraw.Draw(self.image).rounded_rectangle(
            self.box(x, y, w, h), radius=self.s(radius), fill=rgba(fill) if len(fill) == 3 else fill)

    def rounded_gradient(self, x, y, w, h, radius, top, bottom):
        sx, sy = self.s(x), self.s(y)
        sw, sh = self.s(x + w) - sx, self.s(y + h) - sy
        mask = Image.new("L", (sw, sh), 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, sw - 1, sh - 1), radius=self.s(radius), fill=255)
        self.image.paste(vertical_gradient((sw, sh), top, bottom), (sx, sy), mask)

    def panel(self, x, y, w, h, radius, top, bottom, edge, edge_width=1.0):
        """A rounded panel with a one-unit border."""
        self.rounded(x, y, w, h, radius, edge)
        e = edge_width
        self.rounded_gradient(x + e, y + e, w - 2 * e, h - 2 * e, max(0.0, radius - e), top, bottom)

    def line(self, x0, y0, x1, y1, width, colour):
        ImageDraw.Draw(self.image).line((self.s(x0), self.s(y0), self.s(x1), self.s(y1)),
                                        fill=rgba(colour) if len(colour) == 3 else colour,
                                        width=max(1, self.s(width)))

    def circle(self, cx, cy, r, fill):
        ImageDraw.Draw(self.image).ellipse(
            (self.s(cx - r), self.s(cy - r), self.s(cx + r) - 1, self.s(cy + r) - 1),
            fill=rgba(fill) if len(fill) == 3 else fill)

    def text_width(self, txt, face, size, tracking=0.0):
        f = font(face, self.s(size))
        return (sum(f.getlength(ch) for ch in txt) + self.s(tracking) * (len(txt) - 1)) / self.scale

    def text(self, x, y, txt, face, size, colour, align="l", tracking=0.0):
        """Text vertically centred on y; x is the left edge, centre or right edge."""
        f = font(face, self.s(size))
        track = self.s(tracking)
        advances = [f.getlength(ch) for ch in txt]
        total = sum(advances) + track * (len(txt) - 1)
        if align == "m":
            start = self.s(x) - total / 2.0
        elif align == "r":
            start = self.s(x) - total
        else:
            start = self.s(x)
        draw = ImageDraw.Draw(self.image)
        pen = start
        fill = rgba(colour) if len(colour) == 3 else colour
        for ch, adv in zip(txt, advances):
            draw.text((pen, self.s(y)), ch, font=f, fill=fill, anchor="lm")
            pen += adv + track

    def text_rotated(self, cx, cy, txt, face, size, colour, tracking=0.0):
        """Text reading bottom to top, centred on (cx, cy)."""
        f = font(face, self.s(size))
        track = self.s(tracking)
        advances = [f.getlength(ch) for ch in txt]
        total = int(math.ceil(sum(advances) + track * (len(txt) - 1))) + 4
        height = self.s(size) * 2
        strip = Image.new("RGBA", (total, height), (0, 0, 0, 0))
        draw = ImageDraw.Draw(strip)
        pen = 2.0
        for ch, adv in zip(txt, advances):
            draw.text((pen, height / 2.0), ch, font=f, fill=rgba(colour), anchor="lm")
            pen += adv + track
        strip = strip.rotate(90, expand=True)
        self.image.alpha_composite(strip, (self.s(cx) - strip.width // 2, self.s(cy) - strip.height // 2))

    def glow(self, cx, cy, r, colour, alpha, blur):
        layer = Image.new("RGBA", self.image.size, rgba(colour, 0))
        ImageDraw.Draw(layer).ellipse(
            (self.s(cx - r), self.s(cy - r), self.s(cx + r), self.s(cy + r)), fill=rgba(colour, alpha))
        layer = layer.filter(ImageFilter.GaussianBlur(self.s(blur)))
        self.image.alpha_composite(layer)

    def finish(self, width, height):
        return self.image.resize((width, height), Image.LANCZOS)


# Shared small pieces -------------------------------------------------------------
def led_socket(c, cx, cy, r):
    """The unlit LED place under a flow toggle; the lit image is drawn over it."""
    c.circle(cx, cy, r + 1.0, (6, 6, 7))
    c.circle(cx, cy, r, (44, 47, 51))
    c.circle(cx, cy, r * 0.72, (24, 26, 28))


# bg.png -------------------------------------------------------------------------
EDITOR_W, EDITOR_H = 1000, 750
BG_SCALE = 2          # pixels per editor pixel in the file
BG_SUPERSAMPLE = 2    # extra factor drawn and then filtered down

VISUALIZER = (41, 104, 541, 293)
PRESET_HEADER = (111, 79, 400, 24)
LOGO = (60, 32, 120, 38)
LANE_ROWS = (128, 207, 288)
LANE_ROW_H = 55
SOLO_X = 612
GAIN_X, GAIN_SIZE = 651, 52
SEND_XS = (718, 804, 890)
SEND_SIZE = 55
SLOT_XS = (35, 238, 442)
SLOT_Y, SLOT_W = 512, 142
SELECTOR_Y, SELECTOR_W, SELECTOR_H = 455, 113, 115
FRAME_AREA_X, FRAME_AREA_W = 88, 15
SLOT_TOGGLES = ((199, 573, 24), (404, 573, 24))
FLOW_TOGGLES = ((769, 417, 12), (819, 417, 12))
INPUT_KNOB = (638, 462, 123)
OUTPUT_KNOB = (835, 462, 123)
MIX_KNOB = (760, 554, 75)


def draw_logo(c):
    x, y, w, h = LOGO
    cy = y + h / 2.0
    # Three bars in the lane colours: the signal split into three lanes.
    bar_w, gap = 5, 3
    heights = (28, 19, 11)
    bottom = cy + 14
    for i, (bh, colour) in enumerate(zip(heights, LANE_COLOURS)):
        bx = x + 2 + i * (bar_w + gap)
        c.rounded(bx, bottom - bh, bar_w, bh, 1.5, colour)
    # The name fills the rest of the click area.
    size = 17.0
    while c.text_width("VORTANE", SANS_BOLD, size, 1.2) > w - 34:
        size -= 0.25
    c.text(x + 32, cy + 1, "VORTANE", SANS_BOLD, size, TEXT, tracking=1.2)
    c.text(x + w + 14, cy + 3, "TRANSIENT SPLIT FX", SANS, 8.5, TEXT_DIM, tracking=1.6)
    c.text(EDITOR_W - 14, cy + 3, "BRACKENFOLD", SANS_BOLD, 8.5, TEXT_FAINT, align="r", tracking=2.2)


def draw_display_card(c):
    c.panel(31, 74, 562, 334, 8, CARD_TOP, CARD_BOTTOM, CARD_EDGE)
    # The preset name field behind the preset bar, which draws no background of its own.
    px, py, pw, ph = PRESET_HEADER
    c.panel(px - 2, py, pw + 4, ph, 5, INSET, INSET, INSET_EDGE)
    # The well the transient display sits in.
    vx, vy, vw, vh = VISUALIZER
    c.panel(vx - 1, vy - 1, vw + 2, vh + 2, 2, INSET, INSET, INSET_EDGE)


def draw_lane_card(c):
    c.panel(602, 74, 386, 282, 8, CARD_TOP, CARD_BOTTOM, CARD_EDGE)
    c.text(614, 91, "LANES", SANS_BOLD, 8.5, TEXT_DIM, tracking=1.8)
    c.text(980 - 8, 91, "SENDS TO FX", SANS, 8, TEXT_FAINT, align="r", tracking=1.4)
    head_y = 117
    c.text(SOLO_X + 13, head_y, "S/M", SANS_BOLD, 7.5, TEXT_FAINT, align="m", tracking=0.6)
    c.text(GAIN_X + GAIN_SIZE / 2.0, head_y, "GAIN", SANS_BOLD, 7.5, TEXT_FAINT, align="m", tracking=1.2)
    for name, sx in zip(("FX A", "FX B", "FX C"), SEND_XS):
        c.text(sx + SEND_SIZE / 2.0, head_y, name, SANS_BOLD, 7.5, TEXT_FAINT, align="m", tracking=1.2)
    for lane, row in enumerate(LANE_ROWS):
        colour = LANE_COLOURS[lane]
        top, height = row - 4, LANE_ROW_H + 8
        c.rounded(606, top, 376, height, 6, ROW_FILL)
        # Lane colour stripe on the row's left edge.
        c.rounded(606, top, 8, height, 4, colour)
        c.rounded(609, top, 5, height, 0, ROW_FILL)
        c.text_rotated(965, row + LANE_ROW_H / 2.0, "LANE %d" % (lane + 1), SANS_BOLD, 7.5, colour,
                       tracking=1.4)


def draw_master_card(c):
    c.panel(602, 366, 386, 362, 8, CARD_TOP, CARD_BOTTOM, CARD_EDGE)
    c.text(614, 383, "MASTER", SANS_BOLD, 8.5, TEXT_DIM, tracking=1.8)
    # Serial flow: A -> B -> C with the two LEDs on the links.
    fy = FLOW_TOGGLES[0][1] + FLOW_TOGGLES[0][2] / 2.0
    c.text(614, fy, "FX FLOW", SANS_BOLD, 7.5, TEXT_FAINT, tracking=1.4)
    led_xs = [x + s / 2.0 for x, _, s in FLOW_TOGGLES]
    letters = (led_xs[0] - 25, (led_xs[0] + led_xs[1]) / 2.0, led_xs[1] + 25)
    c.line(letters[0] + 7, fy, letters[1] - 7, fy, 1.5, (58, 62, 67))
    c.line(letters[1] + 7, fy, letters[2] - 7, fy, 1.5, (58, 62, 67))
    for name, lx in zip("ABC", letters):
        c.text(lx, fy, name, SANS_BOLD, 9, TEXT_DIM, align="m")
    for x, y, s in FLOW_TOGGLES:
        led_socket(c, x + s / 2.0, y + s / 2.0, s * 0.36)
    # Knob captions.
    for (kx, ky, ks), name in ((INPUT_KNOB, "INPUT"), (OUTPUT_KNOB, "OUTPUT")):
        c.text(kx + ks / 2.0, ky - 9, name, SANS_BOLD, 8, TEXT_DIM, align="m", tracking=1.6)
    mx, my, ms = MIX_KNOB
    c.text(mx + ms / 2.0, my - 9, "MIX", SANS_BOLD, 8, TEXT_DIM, align="m", tracking=1.6)
    c.text(614, 634, "OUTPUT LEVEL", SANS, 7, TEXT_FAINT, tracking=1.4)


def draw_slot_cards(c):
    for slot, px in enumerate(SLOT_XS):
        left = px - 4
        right = min(px + SLOT_W + 10, 593)
        c.panel(left, 416, right - left, 306, 8, CARD_TOP, CARD_BOTTOM, CARD_EDGE)
        c.text(px + 3, 434, "FX " + "ABC"[slot], SANS_BOLD, 11, TEXT, tracking=1.5)
        c.rounded(px + 3, 443, 18, 2, 1, ACCENT)
        # Effect names beside the selector's lights, one per 12 px click band.
        sel_x = px + SLOT_W - SELECTOR_W
        name_right = sel_x + FRAME_AREA_X - 6
        for k, name in enumerate(EFFECT_NAMES):
            c.text(name_right, SELECTOR_Y + 12 * k + 6, name, SANS, 8.5, (176, 181, 187), align="r")
        # Light panel behind the knob grid: its captions are drawn in black.
        c.panel(px + 5, 564, 142, 152, 6, LIGHT_TOP, LIGHT_BOTTOM, LIGHT_EDGE)
    # Links between the slots with the serial-flow LEDs.
    for (x, y, s), name in zip(SLOT_TOGGLES, ("A\u2192B", "B\u2192C")):
        cx, cy = x + s / 2.0, y + s / 2.0
        c.line(cx - 22, cy, cx + 22, cy, 1.5, (58, 62, 67))
        led_socket(c, cx, cy, s * 0.36)
        c.text(cx, cy + s / 2.0 + 9, name, SANS_BOLD, 7.5, TEXT_FAINT, align="m", tracking=0.6)


def make_background():
    scale = BG_SCALE * BG_SUPERSAMPLE
    c = Canvas(EDITOR_W, EDITOR_H, scale)
    c.image.paste(vertical_gradient(c.image.size, BASE_TOP, BASE_BOTTOM), (0, 0))
    draw_logo(c)
    draw_display_card(c)
    draw_lane_card(c)
    draw_master_card(c)
    draw_slot_cards(c)
    return c.finish(EDITOR_W * BG_SCALE, EDITOR_H * BG_SCALE).convert("RGB")


# Knob filmstrips -----------------------------------------------------------------
KNOB_CELL = 256
KNOB_SS = 4
KNOB_FRAMES = 128
KNOB_COLUMNS = 32


def knob_angle_degrees(value):
    """Pointer angle, 0 = up, clockwise positive: -135 at 0, +135 at 1."""
    return -135.0 + 270.0 * value


def knob_base(size):
    """Everything of the knob that does not move: shadow, bezel, track and cap."""
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    c = size / 2.0
    R = float(size)   # radii below are fractions of the cell size

    shadow = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    r = 0.455 * R
    ImageDraw.Draw(shadow).ellipse((c - r, c - r + 0.035 * R, c + r, c + r + 0.035 * R), fill=(0, 0, 0, 150))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(0.025 * R)))

    def disc(radius, top, bottom):
        d = int(2 * radius)
        grad = vertical_gradient((d, d), top, bottom)
        mask = Image.new("L", (d, d), 0)
        ImageDraw.Draw(mask).ellipse((0, 0, d - 1, d - 1), fill=255)
        img.paste(grad, (int(c - radius), int(c - radius)), mask)

    disc(0.455 * R, (78, 83, 90), (12, 13, 15))      # bezel rim catching the light
    disc(0.440 * R, (30, 32, 36), (19, 20, 23))      # bezel face
    draw = ImageDraw.Draw(img)
    track_r, track_w = 0.375 * R, 0.055 * R
    bbox = (c - track_r, c - track_r, c + track_r, c + track_r)
    draw.arc(bbox, 135, 405, fill=(48, 52, 57, 255), width=int(track_w))
    for end in (-135.0, 135.0):
        ex, ey = arc_point(c, track_r - track_w / 2.0, end)
        cap_r = track_w / 2.0
        draw.ellipse((ex - cap_r, ey - cap_r, ex + cap_r, ey + cap_r), fill=(48, 52, 57, 255))
    disc(0.300 * R, (8, 9, 10), (8, 9, 10))          # cap's dark edge
    disc(0.290 * R, (104, 110, 118), (36, 39, 43))   # cap bevel
    disc(0.262 * R, (72, 77, 84), (48, 52, 57))      # cap face
    return img


def arc_point(c, radius, angle_degrees):
    a = math.radians(angle_degrees)
    return c + radius * math.sin(a), c - radius * math.cos(a)


def knob_frame(base, value, arc_colour, size):
    img = base.copy()
    draw = ImageDraw.Draw(img)
    c = size / 2.0
    R = float(size)   # radii below are fractions of the cell size
    track_r, track_w = 0.375 * R, 0.055 * R
    angle = knob_angle_degrees(value)
    cap_r = track_w / 2.0
    if value > 0.0:
        bbox = (c - track_r, c - track_r, c + track_r, c + track_r)
        draw.arc(bbox, 135, 135 + 270.0 * value, fill=rgba(arc_colour), width=int(track_w))
    for a in (-135.0, angle):
        ex, ey = arc_point(c, track_r - track_w / 2.0, a)
        draw.ellipse((ex - cap_r, ey - cap_r, ex + cap_r, ey + cap_r), fill=rgba(arc_colour))
    # Pointer on the cap.
    p_w = 0.050 * R
    x0, y0 = arc_point(c, 0.07 * R, angle)
    x1, y1 = arc_point(c, 0.225 * R, angle)
    draw.line((x0, y0, x1, y1), fill=(238, 240, 242, 255), width=int(p_w))
    for (px, py) in ((x0, y0), (x1, y1)):
        draw.ellipse((px - p_w / 2.0, py - p_w / 2.0, px + p_w / 2.0, py + p_w / 2.0), fill=(238, 240, 242, 255))
    return img.resize((KNOB_CELL, KNOB_CELL), Image.LANCZOS)


def make_knob_strip(arc_colour):
    size = KNOB_CELL * KNOB_SS
    base = knob_base(size)
    rows = KNOB_FRAMES // KNOB_COLUMNS
    strip = Image.new("RGBA", (KNOB_CELL * KNOB_COLUMNS, KNOB_CELL * rows), (0, 0, 0, 0))
    for f in range(KNOB_FRAMES):
        frame = knob_frame(base, f / float(KNOB_FRAMES - 1), arc_colour, size)
        strip.paste(frame, ((f % KNOB_COLUMNS) * KNOB_CELL, (f // KNOB_COLUMNS) * KNOB_CELL))
    return strip


def make_single_knob():
    size = KNOB_CELL * KNOB_SS
    return knob_frame(knob_base(size), 0.5, (220, 224, 228), size)


# Two-frame strips ----------------------------------------------------------------
def two_frame(frame_w, frame_h, ss, draw_frame):
    """Left frame drawn with on=False, right with on=True."""
    out = Image.new("RGBA", (frame_w * 2, frame_h), (0, 0, 0, 0))
    for on in (False, True):
        c = Canvas(frame_w, frame_h, ss)
        draw_frame(c, frame_w, frame_h, on)
        out.paste(c.finish(frame_w, frame_h), (frame_w if on else 0, 0))
    return out


def send_button_frame(c, w, h, on):
    m = 0.06 * w
    c.rounded(m, m + 0.03 * h, w - 2 * m, h - 2 * m, 0.16 * w, (0, 0, 0, 170))   # drop shadow
    c.panel(m, m, w - 2 * m, h - 2 * m - 0.02 * h, 0.15 * w, (66, 71, 77), (38, 41, 45), (12, 13, 14), 0.02 * w)
    c.rounded_gradient(m + 0.06 * w, m + 0.05 * h, w - 2 * m - 0.12 * w, h - 2 * m - 0.16 * h, 0.11 * w,
                       (56, 60, 66), (44, 47, 52))
    cx, cy, r = w / 2.0, h / 2.0 - 0.01 * h, 0.13 * w
    if on:
        c.glow(cx, cy, r * 1.9, ACCENT, 150, 0.07 * w)
        c.circle(cx, cy, r + 0.02 * w, (24, 60, 18))
        c.circle(cx, cy, r, ACCENT)
        c.circle(cx - 0.03 * w, cy - 0.03 * w, r * 0.45, (200, 255, 185))
    else:
        c.circle(cx, cy, r + 0.02 * w, (22, 24, 26))
        c.circle(cx, cy, r, (34, 37, 40))


def switch_frame(c, w, h, on):
    m = 0.05 * h
    track = (40, 110, 30) if on else (58, 62, 67)
    c.rounded(m, m, w - 2 * m, h - 2 * m, (h - 2 * m) / 2.0, (20, 21, 23))
    c.rounded_gradient(m + 0.05 * h, m + 0.05 * h, w - 2 * m - 0.1 * h, h - 2 * m - 0.1 * h,
                       (h - 2 * m - 0.1 * h) / 2.0, tuple(max(0, v - 18) for v in track), track)
    if on:
        c.glow(w * 0.32, h / 2.0, h * 0.18, ACCENT, 200, 0.05 * h)
    tr = (h - 2 * m) / 2.0 - 0.1 * h
    tx = w - m - 0.1 * h - tr if on else m + 0.1 * h + tr
    c.circle(tx, h / 2.0 + 0.02 * h, tr + 0.03 * h, (0, 0, 0, 120))
    c.circle(tx, h / 2.0, tr, (200, 204, 208))
    c.circle(tx, h / 2.0, tr * 0.78, (232, 234, 236))


def letter_button_frame(letter, active_top, active_bottom, active_text):
    def draw(c, w, h, on):
        m = 0.06 * w
        top, bottom = (active_top, active_bottom) if on else ((74, 79, 86), (50, 54, 59))
        c.panel(m, m, w - 2 * m, h - 2 * m, 0.16 * w, top, bottom, (10, 11, 12), 0.03 * w)
        colour = active_text if on else (176, 181, 188)
        c.text(w / 2.0, h / 2.0 + 0.01 * h, letter, SANS_BOLD, 0.5 * h, colour, align="m")
    return draw


# Effect selector lights -----------------------------------------------------------
SELECTOR_FRAMES = 9
SELECTOR_FRAME_W = 52
SELECTOR_H_PX = 378
SELECTOR_BANDS_H = 115
SELECTOR_BAND = 12


def selector_light_centre(k, height):
    return (SELECTOR_BAND * k + SELECTOR_BAND / 2.0) / SELECTOR_BANDS_H * height


def make_selector_strip():
    ss = 4
    w, h = SELECTOR_FRAME_W, SELECTOR_H_PX
    out = Image.new("RGBA", (w * SELECTOR_FRAMES, h), (0, 0, 0, 0))
    r = 10.5
    top = selector_light_centre(0, h) - r - 6
    bottom = selector_light_centre(SELECTOR_FRAMES - 1, h) + r + 6
    for lit in range(SELECTOR_FRAMES):
        c = Canvas(w, h, ss)
        c.panel(w / 2.0 - r - 6, top, 2 * r + 12, bottom - top, r + 6, (8, 9, 10), (16, 17, 19), (52, 56, 61))
        for k in range(SELECTOR_FRAMES):
            cy = selector_light_centre(k, h)
            if k == lit:
                c.glow(w / 2.0, cy, r * 1.5, ACCENT, 170, 5)
                c.circle(w / 2.0, cy, r, (36, 96, 24))
                c.circle(w / 2.0, cy, r - 1.5, ACCENT)
                c.circle(w / 2.0 - 2.5, cy - 2.5, r * 0.4, (205, 255, 190))
            else:
                c.circle(w / 2.0, cy, r, (6, 6, 7))
                c.circle(w / 2.0, cy, r - 1.5, (40, 43, 47))
        out.paste(c.finish(w, h), (lit * w, 0))
    return out


# LED ------------------------------------------------------------------------------
def make_led():
    c = Canvas(100, 100, 4)
    c.glow(50, 50, 34, ACCENT, 140, 9)
    c.circle(50, 50, 27, (26, 70, 18))
    c.rounded_gradient(24.5, 24.5, 51, 51, 25.5, (150, 255, 120), (70, 200, 45))
    c.glow(44, 43, 9, (235, 255, 225), 230, 4)
    return c.finish(100, 100)


# Icons (greyscale, dark on white) --------------------------------------------------
def make_undoredo():
    half_w, h = 900, 980
    ss = 2
    img = Image.new("L", (half_w * 2 * ss, h * ss), 255)
    draw = ImageDraw.Draw(img)
    stroke = 95 * ss

    def undo_icon(ox, mirror):
        def X(x):
            return ox + ((half_w - x) if mirror else x) * ss

        def Y(y):
            return y * ss
        cx, cy, r = 520, 520, 215
        # Right-hand half circle from the top line to the bottom line.
        bbox = [X(cx - r), Y(cy - r), X(cx + r), Y(cy + r)]
        if mirror:
            bbox[0], bbox[2] = bbox[2], bbox[0]
        draw.arc(bbox, 90 if mirror else -90, 270 if mirror else 90, fill=0, width=stroke)
        draw.line((X(cx), Y(cy + r - 47), X(300), Y(cy + r - 47)), fill=0, width=stroke)
        draw.line((X(cx), Y(cy - r + 47), X(300), Y(cy - r + 47)), fill=0, width=stroke)
        ty = cy - r + 47
        draw.polygon([(X(130), Y(ty)), (X(340), Y(ty - 170)), (X(340), Y(ty + 170))], fill=0)
        for y in (cy + r - 47,):
            draw.ellipse((min(X(300 - 47), X(300 + 47)), Y(y - 47), max(X(300 - 47), X(300 + 47)), Y(y + 47)),
                         fill=0)

    undo_icon(0, False)
    undo_icon(half_w * ss, True)
    return img.resize((half_w * 2, h), Image.LANCZOS)


def make_headphones():
    w, h = 750, 500
    ss = 2
    img = Image.new("L", (w * ss, h * ss), 255)
    draw = ImageDraw.Draw(img)

    def S(v):
        return int(round(v * ss))
    cx, band_cy, band_r, stroke = w / 2.0, 265, 172, 46
    # Headband over the top, straight down into the ear cups.
    draw.arc((S(cx - band_r), S(band_cy - band_r), S(cx + band_r), S(band_cy + band_r)),
             180, 360, fill=0, width=S(stroke))
    for side in (-1, 1):
        x_mid = cx + side * (band_r - stroke / 2.0)
        draw.line((S(x_mid), S(band_cy), S(x_mid), S(band_cy + 40)), fill=0, width=S(stroke))
        cup_cx = cx + side * (band_r - 16)
        draw.rounded_rectangle((S(cup_cx - 50), S(285), S(cup_cx + 50), S(450)), radius=S(38), fill=0)
    return img.resize((w, h), Image.LANCZOS)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    save_png(make_background(), "bg.png")
    save_png(make_knob_strip((220, 224, 228)), "tw_knob_strip.png")
    save_png(make_knob_strip(ACCENT), "tw_knobGREEN_strip.png")
    save_png(make_single_knob(), "knob.png")
    save_png(two_frame(240, 240, 4, send_button_frame), "button_strip.png")
    save_png(two_frame(200, 100, 4, switch_frame), "switch_strip.png")
    save_png(two_frame(100, 100, 4, letter_button_frame("M", (236, 60, 52), (176, 28, 24), (255, 255, 255))),
             "mute_strip.png")
    save_png(two_frame(100, 100, 4, letter_button_frame("S", (112, 182, 255), (58, 132, 230), (255, 255, 255))),
             "solo_strip.png")
    save_png(make_selector_strip(), "fxselect_strip.png")
    save_png(make_led(), "led_ON.png")
    save_png(make_undoredo(), "undoredo.png")
    save_png(make_headphones(), "hp-sym.png")


if __name__ == "__main__":
    main()

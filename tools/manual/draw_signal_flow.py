#!/usr/bin/env python3
"""Draws the manual's signal-flow picture as SVG: what happens to the sound from the input to the output.

Usage: draw_signal_flow.py <output.svg>   (build_manual.py calls write() itself)

The names in the boxes are the names the editor shows; the manual's name check reads this file's
quoted box texts too, so a renamed control shows up there.
"""
import html
import pathlib
import sys

LANE_COLOURS = ["#66ff44", "#2d8a4e", "#d8d8d8"]
INK = "#1d1d1d"
GREY = "#5a5a5a"


class Svg:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.items = []

    def box(self, x, y, w, h, lines, fill="#ffffff", stroke=INK, bold_first=True, size=13):
        self.items.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="7" ry="7" fill="{fill}" '
                          f'stroke="{stroke}" stroke-width="1.5"/>')
        line_height = size + 4
        top = y + h / 2 - (len(lines) - 1) * line_height / 2 + size * 0.35
        for i, text in enumerate(lines):
            weight = "bold" if (i == 0 and bold_first) else "normal"
            self.text(x + w / 2, top + i * line_height, text, size=size if i == 0 else size - 1.5,
                      weight=weight, anchor="middle")

    def text(self, x, y, text, size=13, weight="normal", anchor="start", colour=INK, italic=False):
        style = ' font-style="italic"' if italic else ""
        self.items.append(f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" font-weight="{weight}" '
                          f'text-anchor="{anchor}" fill="{colour}"{style}>{html.escape(text)}</text>')

    def arrow(self, points, colour=INK, dashed=False, width=1.8):
        path = " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
        dash = ' stroke-dasharray="6,4"' if dashed else ""
        self.items.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="{width}"{dash} '
                          f'marker-end="url(#head)"/>')

    def line(self, points, colour=INK, dashed=False, width=1.8):
        path = " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
        dash = ' stroke-dasharray="6,4"' if dashed else ""
        self.items.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="{width}"{dash}/>')

    def render(self):
        head = ('<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" '
                'orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="' + INK + '"/></marker></defs>')
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
                f'viewBox="0 0 {self.width} {self.height}" font-family="DejaVu Sans, Helvetica, Arial, sans-serif">\n'
                f'<rect width="100%" height="100%" fill="#fafaf8"/>\n{head}\n' + "\n".join(self.items) + "\n</svg>\n")


def draw():
    s = Svg(1180, 640)
    s.text(20, 30, "VORTANE: from the input to the output", size=18, weight="bold")

    # Input, gain, detection, lookahead.
    s.box(20, 250, 110, 60, ["Input", "stereo"], fill="#eeeeee")
    s.box(160, 250, 90, 60, ["In", "input gain"])
    s.box(280, 215, 170, 130, ["Detection", "Mode", "Thresh 1 / Thresh 2", "Sens, Hold", "detection EQ"], fill="#f3f8f1")
    s.box(480, 250, 110, 60, ["Lookahead", "delay (latency)"])
    s.arrow([(130, 280), (158, 280)])
    s.arrow([(250, 280), (278, 280)])
    s.arrow([(450, 280), (478, 280)])
    s.text(365, 370, "marks each sample: hard, soft or neither", size=11, anchor="middle", colour=GREY, italic=True)

    # The three lanes.
    lane_names = [("Lane 1", "hard transients"), ("Lane 2", "soft transients"), ("Lane 3", "everything else")]
    lane_y = [90, 250, 410]
    split_x = 610
    s.line([(590, 280), (split_x, 280)])
    s.line([(split_x, lane_y[0] + 30), (split_x, lane_y[2] + 30)])
    for i, ((name, what), y) in enumerate(zip(lane_names, lane_y)):
        cy = y + 30
        s.arrow([(split_x, cy), (628, cy)])
        s.box(630, y, 70, 60, ["EQ", "output EQ"], stroke=LANE_COLOURS[i] if i < 2 else "#9a9a9a")
        s.box(715, y, 70, 60, ["Gate", "on marks"], stroke=LANE_COLOURS[i] if i < 2 else "#9a9a9a")
        s.box(800, y, 80, 60, ["Mute", "Solo"], stroke=LANE_COLOURS[i] if i < 2 else "#9a9a9a")
        s.box(895, y, 60, 60, ["Gain", "dB"], stroke=LANE_COLOURS[i] if i < 2 else "#9a9a9a")
        s.arrow([(700, cy), (713, cy)])
        s.arrow([(785, cy), (798, cy)])
        s.arrow([(880, cy), (893, cy)])
        s.items.append(f'<rect x="800" y="{y - 24}" width="14" height="14" rx="7" fill="{LANE_COLOURS[i]}" '
                       f'stroke="{INK}" stroke-width="0.8"/>')
        s.text(820, y - 12, f"{name}: {what}", size=12, weight="bold")
    # Marks from the detector down a rail between the EQs and the gates, into the top of each gate.
    s.line([(365, 215), (365, 50), (708, 50), (708, lane_y[2] - 10)], colour=GREY, dashed=True, width=1.4)
    for y in lane_y:
        s.arrow([(708, y - 10), (750, y - 10), (750, y - 2)], colour=GREY, dashed=True, width=1.4)
    s.text(560, 44, "marks", size=11, colour=GREY, italic=True)

    # Sends to the slots, the flows between them.
    fx_x = 1010
    fx_y = [70, 230, 390]
    for j, slot in enumerate(["FX A", "FX B", "FX C"]):
        s.box(fx_x, fx_y[j], 150, 80, [slot, "one of nine effects", "knobs, sync, mix"], fill="#f6f6ff")
    s.box(fx_x + 25, 165, 100, 50, ["A>B", "flow"], fill="#ffffff", size=12)
    s.box(fx_x + 25, 325, 100, 50, ["B>C", "flow"], fill="#ffffff", size=12)
    s.arrow([(fx_x + 75, 150), (fx_x + 75, 163)], dashed=True)
    s.arrow([(fx_x + 75, 215), (fx_x + 75, 228)], dashed=True)
    s.arrow([(fx_x + 75, 310), (fx_x + 75, 323)], dashed=True)
    s.arrow([(fx_x + 75, 375), (fx_x + 75, 388)], dashed=True)
    for i, y in enumerate(lane_y):
        cy = y + 30
        s.line([(955, cy), (975, cy)], colour=INK)
        for j, fy in enumerate(fx_y):
            s.arrow([(975, cy), (fx_x - 2, fy + 25 + 15 * i)], colour=LANE_COLOURS[i] if i < 2 else "#8a8a8a", width=1.2)
    s.text(958, 530, "sends (FX A, FX B, FX C buttons of each lane)", size=11, colour=GREY, italic=True, anchor="middle")

    # The sum, output gain and mix.
    s.box(640, 560, 130, 56, ["Sum", "slots averaged", "+ dry lanes"], fill="#eeeeee")
    s.box(800, 560, 90, 56, ["Out", "output gain"])
    s.box(910, 560, 110, 56, ["Mix", "dry/wet"])
    s.box(1045, 560, 115, 56, ["Output", "stereo"], fill="#eeeeee")
    s.arrow([(fx_x + 75, 470), (fx_x + 75, 500), (705, 500), (705, 558)])
    s.line([(700, lane_y[2] + 60), (700, 500)], colour="#8a8a8a", dashed=True)
    s.arrow([(770, 588), (798, 588)])
    s.arrow([(890, 588), (908, 588)])
    s.arrow([(1020, 588), (1043, 588)])
    s.line([(585, 310), (585, 632), (965, 632), (965, 616)], colour=GREY, dashed=True, width=1.4)
    s.text(780, 628, "dry: the delayed input", size=11, colour=GREY, italic=True)

    # Sidechain ducking.
    s.box(280, 420, 270, 110, ["Sidechain ducking (SC)", "SC Master: the lane that ducks",
                               "the others (Off, Lane 1, 2, 3)",
                               "Ratio, Atk, Rel: how they duck"], fill="#fff6e8")
    s.arrow([(550, 475), (636, 580)], colour="#b07000", dashed=True)

    # The multi-output build's extra outputs.
    s.text(20, 560, "Multi-output build only:", size=12, weight="bold")
    s.text(20, 578, "Lane 1 Pre-FX, Lane 2 Pre-FX, Lane 3 Pre-FX: each lane after its Gain,", size=11)
    s.text(20, 594, "before the sends; FX Bus: the effects' output.", size=11)
    return s.render()


def write(path):
    pathlib.Path(path).write_text(draw(), encoding="utf-8")


if __name__ == "__main__":
    write(sys.argv[1])

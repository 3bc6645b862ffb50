#!/usr/bin/env python3
"""Checks the built manual's layout in a real browser (headless Chromium): in a window 800 px wide the
text column is at least 600 px wide or the contents sidebar has folded away and leaves the text the
whole width; in a window 1400 px wide the sidebar shows and the text does not run under it. Every
picture is inside a figure with a caption and a link to its file.

Usage: check_layout.py <built manual folder> [chromium]   (exit status 1 and the faults when any)

The page is loaded into frames of each width inside a small page of our own, whose script measures
the frames' content and writes the figures into its own document, which Chromium prints
(--dump-dom). The manual itself carries no test code.
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_manual  # noqa: E402

WIDTHS = (800, 1400)

PROBE = """<!DOCTYPE html>
<html><body style="margin:0">
%(frames)s
<pre id="result"></pre>
<script>
function measure(frame) {
  const doc = frame.contentDocument;
  const rect = (element) => element ? element.getBoundingClientRect() : null;
  const nav = rect(doc.querySelector("nav"));
  const main = doc.querySelector("main");
  const paragraph = rect(main.querySelector("p"));
  const figures = doc.querySelectorAll("figure");
  let captioned = 0, linked = 0;
  figures.forEach(function (figure) {
    if (figure.querySelector("figcaption") && figure.querySelector("figcaption").textContent.trim().length > 0) captioned++;
    const link = figure.querySelector("a");
    const image = figure.querySelector("img");
    if (link && image && link.getAttribute("href") === image.getAttribute("src")) linked++;
  });
  return {
    width: frame.clientWidth,
    navLeft: nav.left, navRight: nav.right,
    navVisible: nav.right > 0 && doc.defaultView.getComputedStyle(doc.querySelector("nav")).visibility !== "hidden",
    textLeft: paragraph.left, textWidth: paragraph.width,
    images: doc.querySelectorAll("img").length, figures: figures.length, captioned: captioned, linked: linked
  };
}
window.addEventListener("load", function () {
  const results = [];
  document.querySelectorAll("iframe").forEach(function (frame) { results.push(measure(frame)); });
  document.getElementById("result").textContent = JSON.stringify(results);
});
</script>
</body></html>
"""


def measure(manual, chromium):
    page = (manual / "index.html").resolve()
    frames = "\n".join(f'<iframe src="{page.as_uri()}" style="width:{w}px;height:900px;border:0;display:block"></iframe>'
                       for w in WIDTHS)
    with tempfile.TemporaryDirectory() as folder:
        probe = pathlib.Path(folder) / "probe.html"
        probe.write_text(PROBE % {"frames": frames}, encoding="utf-8")
        # The browser's own profile and cache go into the temporary folder, never into HOME.
        command = [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--allow-file-access-from-files", f"--user-data-dir={folder}/profile",
                   "--virtual-time-budget=5000", f"--window-size={max(WIDTHS) + 100},2000", "--dump-dom",
                   probe.as_uri()]
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="result">(.*?)</pre>', done.stdout, re.S)
    if done.returncode != 0 or not found or not found.group(1).strip():
        raise SystemExit(f"Chromium measured nothing (exit {done.returncode}):\n{done.stderr[-2000:]}")
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))


def check(results):
    faults = []
    for r in results:
        width = r["width"]
        if r["figures"] != r["images"] or r["captioned"] != r["images"] or r["linked"] != r["images"]:
            faults.append(f"{width} px: {r['images']} pictures, {r['figures']} in figures, {r['captioned']} with a caption, "
                          f"{r['linked']} opening their file")
        if width <= 900:
            folded = not r["navVisible"]
            if r["textWidth"] < 600 and not folded:
                faults.append(f"{width} px: the text column is {r['textWidth']:.0f} px wide beside an open sidebar")
            if folded and r["textWidth"] < width - 100:
                faults.append(f"{width} px: the sidebar is folded but the text is only {r['textWidth']:.0f} px wide")
        else:
            if not r["navVisible"]:
                faults.append(f"{width} px: the contents sidebar is hidden")
            if r["textLeft"] < r["navRight"]:
                faults.append(f"{width} px: the text starts at {r['textLeft']:.0f} px, under the sidebar (to {r['navRight']:.0f} px)")
            if r["textWidth"] < 600:
                faults.append(f"{width} px: the text column is {r['textWidth']:.0f} px wide")
    return faults


def main():
    manual = pathlib.Path(sys.argv[1])
    chromium = sys.argv[2] if len(sys.argv) > 2 else (shutil.which("chromium") or "chromium")
    results = measure(manual, chromium)
    for r in results:
        print(f"{r['width']} px: text {r['textWidth']:.0f} px wide from {r['textLeft']:.0f} px, sidebar "
              f"{'shown' if r['navVisible'] else 'folded'}, {r['images']} pictures")
    check_manual.report(check(results), "layout ok")


if __name__ == "__main__":
    main()

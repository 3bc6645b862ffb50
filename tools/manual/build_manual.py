#!/usr/bin/env python3
"""Builds the one-page HTML manual from the Markdown chapters in docs/.

Usage: build_manual.py <docs folder> <output folder> <version> <preset tables folder>

The chapters are docs/NN-*.md, joined in the order of their numbers; a chapter's line
"<!-- factory preset list -->" becomes the list of factory presets read from the preset tables
(factory_presets.py). Pictures come from docs/images/ (copied as they are) and from the signal-flow
drawing (drawn here by draw_signal_flow.py); each picture on a line of its own becomes a figure with
its text as the caption, and a click opens it at full size. The page is written as XHTML-compatible
HTML so that the checks can parse it as XML.

Layout: the contents sit in a sidebar on a wide window; below 900 px the sidebar folds away behind a
"Contents" button, so the text keeps the whole width.
"""
import html
import pathlib
import re
import shutil
import sys

import markdown

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import draw_signal_flow  # noqa: E402
import factory_presets  # noqa: E402

STYLE = """
body { margin: 0; font: 16px/1.55 "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: #1d1d1d; background: #f4f4f2; }
nav { position: fixed; top: 0; bottom: 0; left: 0; width: 250px; overflow-y: auto; background: #1e1e1e; color: #ddd; padding: 18px 16px; box-sizing: border-box; font-size: 14px; }
nav a { color: #cfe9c4; text-decoration: none; }
nav a:hover { color: #66ff44; }
nav ul { list-style: none; padding-left: 0; margin: 0; }
nav ul ul { padding-left: 14px; margin-bottom: 6px; }
nav li { margin: 3px 0; }
nav .product { font: bold 20px "DejaVu Sans Mono", monospace; color: #fff; letter-spacing: 2px; }
nav .version { color: #999; font-size: 12px; margin-bottom: 14px; }
main { margin-left: 250px; padding: 24px 48px 80px; max-width: 980px; box-sizing: border-box; }
h1 { font-size: 30px; border-bottom: 3px solid #66ff44; padding-bottom: 6px; margin-top: 48px; }
h2 { font-size: 22px; margin-top: 34px; }
h3 { font-size: 18px; margin-top: 26px; }
code, kbd { font-family: "DejaVu Sans Mono", monospace; font-size: 90%; background: #e6e6e2; padding: 1px 4px; border-radius: 3px; }
pre { background: #1e1e1e; color: #eee; padding: 10px 14px; border-radius: 5px; overflow-x: auto; }
pre code { background: none; color: inherit; padding: 0; }
table { border-collapse: collapse; margin: 12px 0; font-size: 15px; }
th, td { border: 1px solid #c8c8c2; padding: 4px 10px; vertical-align: top; text-align: left; }
th { background: #e2e2dc; }
img { max-width: 100%; height: auto; border: 1px solid #bbb; border-radius: 4px; background: #fff; }
figure { margin: 18px 0 24px; }
figure a { display: inline-block; cursor: zoom-in; }
figcaption { font-size: 14px; color: #555; margin-top: 4px; }
figcaption::before { content: "Picture: "; font-weight: bold; color: #333; }
strong { color: #000; }
/* Callouts: a note (green), a tip (blue) and a warning (amber), each with its own label and colour. */
.note, .tip, .warning { border-left: 5px solid; padding: 8px 14px; border-radius: 0 4px 4px 0; }
.note { border-color: #2d8a4e; background: #e8f3ea; }
.tip { border-color: #2b6cb0; background: #e6eef8; }
.warning { border-color: #c07a00; background: #fbf0dc; }
.note::before, .tip::before, .warning::before { display: block; font-weight: bold; font-size: 13px; letter-spacing: 1px; }
.note::before { content: "NOTE"; color: #2d8a4e; }
.tip::before { content: "TIP"; color: #2b6cb0; }
.warning::before { content: "WATCH OUT"; color: #a06400; }
.preset h3 { margin: 18px 0 2px; font-size: 17px; }
.preset p { margin: 2px 0; }
.tags span { display: inline-block; font-size: 12px; background: #dfe8dc; border-radius: 10px; padding: 0 8px; margin: 2px 4px 0 0; }
.nav-toggle, .nav-button { display: none; }
@media (max-width: 900px) {
  nav { transform: translateX(-100%); transition: transform 0.2s; width: 280px; z-index: 10; }
  .nav-toggle:checked ~ nav { transform: none; box-shadow: 2px 0 12px rgba(0,0,0,0.4); }
  .nav-button { display: block; position: fixed; top: 10px; left: 10px; z-index: 11; background: #1e1e1e; color: #fff;
                padding: 6px 12px; border-radius: 4px; font-size: 14px; cursor: pointer; }
  .nav-toggle:checked ~ .nav-button { left: 290px; }
  main { margin-left: 0; padding: 52px 20px 60px; max-width: none; }
}
"""

# Closes the folded contents when a link in them is followed (the page works without it).
SCRIPT = """
document.querySelectorAll("nav a").forEach(function (link) {
  link.addEventListener("click", function () { document.getElementById("nav-toggle").checked = false; });
});
"""

FIGURE = re.compile(r'<p>\s*<img alt="([^"]*)" src="([^"]*)" />\s*</p>')


def figures(body):
    """Each picture on its own line: a figure with a caption, the picture linked to its file."""
    return FIGURE.sub(lambda m: f'<figure><a href="{m.group(2)}"><img alt="{m.group(1)}" src="{m.group(2)}" /></a>'
                                f"<figcaption>{m.group(1)}</figcaption></figure>", body)


def chapters(docs):
    found = sorted(p for p in docs.glob("*.md") if re.match(r"\d\d-", p.name))
    if not found:
        raise SystemExit(f"no chapters (NN-*.md) in {docs}")
    return found


def main():
    docs, out, version, tables = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3],
                                  pathlib.Path(sys.argv[4]))
    text = "\n\n".join(factory_presets.expand(p.read_text(encoding="utf-8"), tables) for p in chapters(docs))

    md = markdown.Markdown(extensions=["tables", "toc", "attr_list", "fenced_code", "md_in_html"],
                           extension_configs={"toc": {"toc_depth": "1-2", "permalink": False}},
                           output_format="xhtml")
    body = figures(md.convert(text))
    toc = md.toc

    page = f"""<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" lang="en">
<head>
<meta charset="utf-8" />
<meta name="viewport" content="width=device-width, initial-scale=1" />
<title>VORTANE {html.escape(version)} manual</title>
<style>{STYLE}</style>
</head>
<body>
<input type="checkbox" id="nav-toggle" class="nav-toggle" />
<label for="nav-toggle" class="nav-button">Contents</label>
<nav>
<div class="product">VORTANE</div>
<div class="version">Manual for version {html.escape(version)}</div>
{toc}
</nav>
<main>
{body}
</main>
<script>{SCRIPT}</script>
</body>
</html>
"""
    if out.exists():
        shutil.rmtree(out)
    images = out / "images"
    shutil.copytree(docs / "images", images)
    draw_signal_flow.write(images / "signal-flow.svg")
    (out / "index.html").write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()

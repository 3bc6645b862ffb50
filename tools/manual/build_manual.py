#!/usr/bin/env python3
"""Builds the one-page HTML manual from the Markdown chapters in docs/.

Usage: build_manual.py <docs folder> <output folder> <version>

The chapters are docs/NN-*.md, joined in the order of their numbers. Pictures come from docs/images/
(copied as they are) and from the signal-flow drawing (drawn here by draw_signal_flow.py). The page is
written as XHTML-compatible HTML so that the checks can parse it as XML.
"""
import html
import pathlib
import re
import shutil
import sys

import markdown

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import draw_signal_flow  # noqa: E402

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
main { margin-left: 250px; padding: 24px 48px 80px; max-width: 980px; }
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
.note { border-left: 4px solid #2d8a4e; background: #e8f3ea; padding: 6px 12px; }
strong { color: #000; }
"""


def chapters(docs):
    found = sorted(p for p in docs.glob("*.md") if re.match(r"\d\d-", p.name))
    if not found:
        raise SystemExit(f"no chapters (NN-*.md) in {docs}")
    return found


def main():
    docs, out, version = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
    text = "\n\n".join(p.read_text(encoding="utf-8") for p in chapters(docs))

    md = markdown.Markdown(extensions=["tables", "toc", "attr_list", "fenced_code", "md_in_html"],
                           extension_configs={"toc": {"toc_depth": "1-2", "permalink": False}},
                           output_format="xhtml")
    body = md.convert(text)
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
<nav>
<div class="product">VORTANE</div>
<div class="version">Manual for version {html.escape(version)}</div>
{toc}
</nav>
<main>
{body}
</main>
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

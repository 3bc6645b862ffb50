"""The manual's list of factory presets, made from the preset tables (presets/factory/*.preset-table)
each time the manual is built, so it always names the presets the build installs, with their
descriptions and tags as the browser shows them.

The tables' format is described in presets/factory/README.md; this reads only the lines the list
needs (folder:, preset:, description:, tags:) and leaves checking the tables to the preset generator,
which refuses a faulty table before the manual is ever read.
"""
import html
import pathlib
import re

# The line in a chapter that the list replaces.
MARKER = "<!-- factory preset list -->"


class Preset:
    def __init__(self, name):
        self.name = name
        self.description = ""
        self.tags = []


def read_table(path):
    """(folder, [Preset]) of one table file."""
    folder = None
    presets = []
    for line in path.read_text(encoding="utf-8").splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        key, colon, value = stripped.partition(":")
        if not colon or " " in key or "=" in key:
            continue
        value = value.strip()
        if key == "folder":
            folder = value
        elif key == "preset":
            presets.append(Preset(value))
        elif key == "description" and presets:
            presets[-1].description = value
        elif key == "tags" and presets:
            presets[-1].tags = [tag.strip() for tag in value.split(",") if tag.strip()]
    if folder is None:
        raise SystemExit(f"{path}: no folder: line")
    return folder, presets


def read_library(tables_folder):
    """[(folder, [Preset])] in the browser's order: folders and names alphabetical, case ignored."""
    tables = sorted(pathlib.Path(tables_folder).glob("*.preset-table"))
    if not tables:
        raise SystemExit(f"no preset tables (*.preset-table) in {tables_folder}")
    library = [read_table(path) for path in tables]
    library.sort(key=lambda entry: entry[0].lower())
    return [(folder, sorted(presets, key=lambda p: p.name.lower())) for folder, presets in library]


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def markdown(tables_folder):
    """The list as Markdown: a heading per folder (in the page's contents), each preset as HTML so
    that no character of a description is read as Markdown."""
    library = read_library(tables_folder)
    count = sum(len(presets) for _, presets in library)
    parts = [f"The library holds {count} presets in {len(library)} folders.\n"]
    for folder, presets in library:
        parts.append(f"## {folder} {{#factory-{slug(folder)}}}\n")
        entries = []
        for preset in presets:
            entries.append(
                f'<div class="preset" id="factory-{slug(folder)}-{slug(preset.name)}">\n'
                f'<h3>{html.escape(preset.name)}</h3>\n'
                f'<p>{html.escape(preset.description)}</p>\n'
                f'<p class="tags">{"".join(f"<span>{html.escape(tag)}</span>" for tag in preset.tags)}</p>\n'
                f"</div>")
        parts.append("\n\n".join(entries) + "\n")
    return "\n".join(parts)


def expand(chapter_text, tables_folder):
    """The chapter with its marker line replaced by the list (a chapter without it is unchanged)."""
    if MARKER not in chapter_text:
        return chapter_text
    return chapter_text.replace(MARKER, markdown(tables_folder))

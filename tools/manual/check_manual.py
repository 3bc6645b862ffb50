#!/usr/bin/env python3
"""Checks the built manual: the page is well formed (it parses as XML), every in-page link names an
element that exists, every link or picture to a file leads to a non-empty file inside the manual's
folder, each picture is shown once, and the page links to nothing on the network (it must work
offline, from the bundle).

Usage: check_manual.py <built manual folder>   (exit status 1 and a list of faults when any)
"""
import pathlib
import sys
import urllib.parse
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"


def check(folder):
    faults = []
    page = folder / "index.html"
    if not page.is_file():
        return [f"{page} is missing"]
    try:
        root = ET.parse(page).getroot()
    except ET.ParseError as error:
        return [f"{page} is not well formed: {error}"]

    ids = {element.get("id") for element in root.iter() if element.get("id")}
    references = []
    for element in root.iter():
        tag = element.tag.replace(XHTML, "")
        for attribute in ("href", "src"):
            value = element.get(attribute)
            if value is not None:
                references.append((tag, attribute, value))
    if not any(tag == "img" for tag, _, _ in references):
        faults.append("the page shows no picture")
    # Each picture once: a reader who has seen it does not need it again further down.
    shown = [value for tag, attribute, value in references if tag == "img" and attribute == "src"]
    for picture in sorted({value for value in shown if shown.count(value) > 1}):
        faults.append(f"{picture} is shown {shown.count(picture)} times")

    for tag, attribute, value in references:
        parsed = urllib.parse.urlsplit(value)
        if parsed.scheme or parsed.netloc:
            faults.append(f"<{tag} {attribute}=\"{value}\"> leads off the page's folder")
            continue
        if not parsed.path:
            if parsed.fragment not in ids:
                faults.append(f"<{tag} {attribute}=\"{value}\"> names no element of the page")
            continue
        target = (folder / urllib.parse.unquote(parsed.path)).resolve()
        if folder.resolve() not in target.parents:
            faults.append(f"<{tag} {attribute}=\"{value}\"> leads outside the manual's folder")
        elif not target.is_file() or target.stat().st_size == 0:
            faults.append(f"<{tag} {attribute}=\"{value}\"> leads to no file (or an empty one)")
        elif target.suffix == ".svg":
            try:
                ET.parse(target)
            except ET.ParseError as error:
                faults.append(f"{value} is not well formed: {error}")
    return faults


def report(faults, passed):
    """Prints the faults and exits 1 when there are any; else prints `passed`."""
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(passed)


def main():
    report(check(pathlib.Path(sys.argv[1])), "manual ok")


if __name__ == "__main__":
    main()

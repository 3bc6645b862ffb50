#!/usr/bin/env python3
"""Validates the .ttl files of LV2 bundles against the LV2 schemas Debian ships (lv2-dev) with
sord_validate. Usage: validate_descriptions.py <bundle.lv2>...

One kind of report is expected and allowed: the schemas give lv2:portProperty and pprop:rangeSteps
the domain lv2:Port, while hosts (Ardour, jalv, Carla) read both on a plug-in's lv2:Parameter too,
to show a switch as a toggle, a choice as a menu and a stepped number with its steps. Those
statements about our own parameters are let through; any other report fails."""
import glob
import subprocess
import sys

ALLOWED_PREDICATES = {"http://lv2plug.in/ns/lv2core#portProperty", "http://lv2plug.in/ns/ext/port-props#rangeSteps"}
DOMAIN_PORT = "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>"


def validate(bundle, schemas):
    ttl = sorted(glob.glob(bundle + "/*.ttl"))
    if not ttl:
        print(f"{bundle}: no .ttl files")
        return False
    run = subprocess.run(["sord_validate", *schemas, *ttl], capture_output=True, text=True)
    lines = (run.stdout + run.stderr).splitlines()
    errors, allowed, summary = [], 0, None
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("Found "):
            summary = line
        if line.startswith("error:"):
            details = [l.strip() for l in lines[i + 1:i + 4]]
            if (line.strip() == DOMAIN_PORT and len(details) == 3 and details[1] in ALLOWED_PREDICATES
                    and details[0].startswith("urn:brackenfold:")):
                allowed += 1
            else:
                errors.append("\n    ".join([line] + details))
            i += 4
            continue
        i += 1
    if summary is None:
        print(f"{bundle}: sord_validate gave no summary:\n" + "\n".join(lines))
        return False
    for e in errors:
        print(f"{bundle}: {e}")
    print(f"{bundle}: {summary}; {allowed} of them parameter properties that hosts read outside the "
          f"schema's domain; {len(errors)} other errors")
    return not errors


def main():
    listed = subprocess.run(["dpkg", "-L", "lv2-dev"], capture_output=True, text=True, check=True).stdout
    schemas = [path for path in listed.splitlines() if path.endswith(".ttl")]
    results = [validate(bundle, schemas) for bundle in sys.argv[1:]]
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

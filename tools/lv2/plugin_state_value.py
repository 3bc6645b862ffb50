#!/usr/bin/env python3
"""Prints a parameter's stored value from the plug-in's own state in a saved Ardour session.

Usage: plugin_state_value.py <session-dir> <PARAMETER_ID>

Ardour keeps an LV2 plug-in's state in <session>/plugins/<id>/state<N>/state.ttl; ours is one
property, the plug-in's state chunk as JUCE writes a memory block in text ("<size>.<6 bits a
character>"), holding JUCE's binary XML ('VC2!', the text's size, the text), whose PARAM elements
hold the stored values."""
import glob
import os
import re
import struct
import sys

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, _, encoded = text.partition(".")
    data = bytearray(int(size))
    bit = 0
    for ch in encoded:
        value = JUCE_BASE64.index(ch)
        for b in range(6):
            position = bit + b
            if value >> b & 1 and position // 8 < len(data):
                data[position // 8] |= 1 << (position % 8)
        bit += 6
    return bytes(data)


def main():
    session, parameter = sys.argv[1], sys.argv[2]
    states = glob.glob(os.path.join(session, "plugins", "*", "state*", "state.ttl"))
    if not states:
        sys.exit("the saved session holds no plug-in state")
    latest = max(states, key=os.path.getmtime)
    match = re.search(r':StateString>\s*"([0-9]+\.[^"]*)"', open(latest).read())
    if not match:
        sys.exit("no plug-in state in " + latest)
    chunk = juce_base64_decode(match.group(1))
    magic, size = struct.unpack("<II", chunk[:8])
    if magic != 0x21324356:
        sys.exit("the plug-in state is not JUCE's binary XML")
    xml = chunk[8:8 + size].decode("utf-8", "replace")
    value = re.search(r'<PARAM id="%s" value="([^"]*)"' % re.escape(parameter), xml)
    if not value:
        sys.exit(f"no {parameter} in the plug-in's state")
    print(value.group(1))


if __name__ == "__main__":
    main()

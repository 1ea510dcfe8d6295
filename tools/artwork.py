#!/usr/bin/env python3
"""Draws the main window's artwork and embeds it in its layout.

Each picture is drawn from vector paths (ImageMagick's draw primitives, four times the size and then scaled down,
for smooth edges) into resources/artwork/<name>.png, and the layout's binary block "Bitmap.PNG = {...}" of the
component of that name is replaced by the file's bytes. The PNG files are kept in the tree, so the layout can be
embedded again without drawing (--embed-only), and a program build needs neither this script nor ImageMagick.
--check draws into a temporary folder and fails, naming them, when the pictures in the tree show other pixels than
what the script draws (the bytes may differ: another ImageMagick compresses otherwise), or the layout does not embed
the tree's pictures; it changes nothing.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ART = os.path.join(ROOT, "resources", "artwork")
SUPER = 4

INK = "#3A3A3A"
ACCENT = "#2F7FD0"


def draw(name, size, commands, background="none"):
    """Draws the commands (in units of the final pixel size) four times as large and scales the result down."""
    w, h = size
    args = ["convert", "-size", f"{w * SUPER}x{h * SUPER}", f"xc:{background}"]
    for c in commands:
        args += c
    args += ["-filter", "Box", "-resize", f"{w}x{h}", "-strip", "-define", "png:exclude-chunks=date,time",
             os.path.join(ART, name + ".png")]
    subprocess.run(args, check=True)


def scaled(path):
    """The path text with every number multiplied by the drawing's supersampling."""
    out = []
    for token in path.replace(",", " ").split():
        try:
            out.append(f"{float(token) * SUPER:g}")
        except ValueError:
            out.append(token)
    return " ".join(out)


def fill(path, color):
    return ["-fill", color, "-stroke", "none", "-draw", f"path '{scaled(path)}'"]


def stroke(path, color, width):
    return ["-fill", "none", "-stroke", color, "-strokewidth", f"{width * SUPER:g}", "-draw", f"path '{scaled(path)}'"]


def checker():
    # Squares of 8 pixels in two light greys, on which the card and its glow stay readable. The tile holds 16 x 16
    # squares: the background is drawn a tile at a time, and fewer, larger tiles draw faster.
    args = ["convert", "-size", "128x128", "xc:#C8C8C8", "-fill", "#A9A9A9"]
    for row in range(16):
        for col in range(row % 2, 16, 2):
            args += ["-draw", f"rectangle {col * 8},{row * 8} {col * 8 + 7},{row * 8 + 7}"]
    args += ["-strip", "-define", "png:exclude-chunks=date,time", os.path.join(ART, "checker.png")]
    subprocess.run(args, check=True)


PICTURE = "M 4 8 L 26 8 L 26 28 L 4 28 Z"
MOUNTAINS = "M 6 26 L 12 17 L 16 22 L 19 19 L 24 26 Z"


def icons():
    draw("add", (36, 36), [
        stroke(PICTURE, INK, 2), fill(MOUNTAINS, INK), fill("M 20 11 A 2.5 2.5 0 1 1 20 16 A 2.5 2.5 0 1 1 20 11 Z", INK),
        fill("M 28 20 A 7 7 0 1 1 28 34 A 7 7 0 1 1 28 20 Z", ACCENT),
        fill("M 27 23 L 29 23 L 29 26 L 32 26 L 32 28 L 29 28 L 29 31 L 27 31 L 27 28 L 24 28 L 24 26 L 27 26 Z", "white")])
    draw("clear", (36, 36), [
        fill("M 9 10 L 27 10 L 25 32 L 11 32 Z", INK),
        fill("M 7 6 L 29 6 L 29 9 L 7 9 Z", INK), fill("M 14 3 L 22 3 L 22 6 L 14 6 Z", INK),
        fill("M 13 13 L 15 13 L 15.5 29 L 14 29 Z", "#D7D7D7"), fill("M 17 13 L 19 13 L 19 29 L 17 29 Z", "#D7D7D7"),
        fill("M 21 13 L 23 13 L 22 29 L 20.5 29 Z", "#D7D7D7")])
    draw("crop", (36, 36), [
        fill("M 8 2 L 11 2 L 11 25 L 34 25 L 34 28 L 8 28 Z", INK),
        fill("M 2 8 L 28 8 L 28 34 L 25 34 L 25 11 L 2 11 Z", INK),
        stroke("M 13 23 L 23 13", ACCENT, 2)])
    draw("render", (36, 36), [
        stroke("M 3 6 L 25 6 L 25 24 L 3 24 Z", INK, 2), fill("M 5 22 L 10 14 L 14 19 L 17 16 L 23 22 Z", INK),
        fill("M 24 18 L 29 18 L 29 26 L 33 26 L 26.5 34 L 20 26 L 24 26 Z", ACCENT)])
    draw("load", (36, 36), [
        fill("M 3 8 L 13 8 L 16 11 L 29 11 L 29 15 L 9 15 L 3 29 Z", INK),
        fill("M 10 17 L 34 17 L 28 31 L 4 31 Z", ACCENT)])
    draw("save", (36, 36), [
        fill("M 5 5 L 27 5 L 31 9 L 31 31 L 5 31 Z", INK),
        fill("M 10 5 L 24 5 L 24 13 L 10 13 Z", "#D7D7D7"), fill("M 19 7 L 22 7 L 22 11 L 19 11 Z", INK),
        fill("M 9 18 L 27 18 L 27 31 L 9 31 Z", "white"), stroke("M 12 22 L 24 22 M 12 26 L 24 26", "#9A9A9A", 1)])
    draw("about", (36, 36), [
        fill("M 18 3 A 15 15 0 1 1 18 33 A 15 15 0 1 1 18 3 Z", ACCENT),
        fill("M 18 8 A 2.5 2.5 0 1 1 18 13 A 2.5 2.5 0 1 1 18 8 Z", "white"),
        fill("M 15 15 L 20 15 L 20 25 L 22 25 L 22 28 L 14 28 L 14 25 L 16 25 L 16 18 L 15 18 Z", "white")])


def clipart():
    # The picture a new image comment starts with: a plain yellow star with a darker rim.
    star = "M 25 3 L 31 18 L 47 19 L 35 29 L 39 46 L 25 37 L 11 46 L 15 29 L 3 19 L 19 18 Z"
    draw("clipart", (50, 50), [fill(star, "#F4C20D"), stroke(star, "#B8860B", 2)])


def about():
    # The About panel's picture: the card on its arch above its reflection, in the program's greys.
    draw("aboutpicture", (96, 96), [
        fill("M 14 10 L 82 10 L 82 58 L 14 58 Z", "#5E5E5E"),
        stroke("M 14 10 L 82 10 L 82 58 L 14 58 Z", "#333333", 3),
        fill("M 20 52 L 36 30 L 46 42 L 54 34 L 76 52 Z", "#D0D0D0"),
        fill("M 62 16 A 5 5 0 1 1 62 26 A 5 5 0 1 1 62 16 Z", "#F4C20D"),
        fill("M 14 62 L 82 62 L 82 84 L 14 84 Z", "#5E5E5E20"),
        fill("M 20 64 L 76 64 L 54 72 L 46 68 L 36 76 Z", "#D0D0D030")])


# Component name in the layout -> picture file.
EMBED = {
    "ImageBack": "checker",
    "btnAddImage": "add",
    "btnClear": "clear",
    "btnCrop": "crop",
    "btnExport": "render",
    "btnLoad": "load",
    "btnSave": "save",
    "btnAbout": "about",
    "DefaultBitmap": "clipart",
    "Image1": "aboutpicture",
}


def hex_block(data, indent):
    lines = []
    for i in range(0, len(data), 32):
        lines.append(" " * (indent + 2) + data[i:i + 32].hex().upper())
    return lines


def embedded(layout):
    """The layout's text with the pictures' blocks replaced by the files' bytes."""
    lines = open(layout, encoding="utf-8").read().split("\n")
    out, stack, i, done = [], [], 0, set()
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        indent = len(line) - len(line.lstrip())
        if stripped.startswith("object "):
            stack = [s for s in stack if s[0] < indent] + [(indent, stripped.split()[1].rstrip(":"))]
        if stripped == "Bitmap.PNG = {" and stack and stack[-1][1] in EMBED:
            name = stack[-1][1]
            out.append(line)
            with open(os.path.join(ART, EMBED[name] + ".png"), "rb") as f:
                out += hex_block(f.read(), indent)
            i += 1
            while lines[i].strip() != "}":
                i += 1
            out.append(lines[i])
            done.add(name)
            i += 1
            continue
        out.append(line)
        i += 1
    missing = set(EMBED) - done
    if missing:
        sys.exit("no picture block for: " + ", ".join(sorted(missing)))
    return "\n".join(out)


def draw_all():
    checker()
    icons()
    clipart()
    about()


def pixels(path):
    """The picture's size and its pixels as 8-bit RGBA, decoded."""
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    decoded = subprocess.run(["convert", "png:" + path, "-depth", "8", "rgba:-"], check=True,
                             stdout=subprocess.PIPE).stdout
    return header[16:24], decoded


def check():
    """Answers the files in the tree that differ from what the script makes now."""
    global ART
    kept = ART
    layout = os.path.join(ROOT, "resources", "frmmain.txt")
    differ = []
    with tempfile.TemporaryDirectory() as drawn:
        ART = drawn
        draw_all()
        ART = kept
        for name in sorted(os.listdir(drawn)):
            tree = os.path.join(kept, name)
            if not os.path.exists(tree) or pixels(tree) != pixels(os.path.join(drawn, name)):
                differ.append(os.path.join("resources", "artwork", name))
    if embedded(layout) != open(layout, encoding="utf-8").read():
        differ.append(os.path.join("resources", "frmmain.txt"))
    return differ


if __name__ == "__main__":
    if "--check" in sys.argv:
        differ = check()
        if differ:
            sys.exit("the artwork in the tree is not what tools/artwork.py makes: " + ", ".join(differ))
        print("the artwork in the tree is what tools/artwork.py makes")
        sys.exit(0)
    os.makedirs(ART, exist_ok=True)
    if "--embed-only" not in sys.argv:
        draw_all()
    layout = os.path.join(ROOT, "resources", "frmmain.txt")
    text = embedded(layout)
    open(layout, "w", encoding="utf-8").write(text)

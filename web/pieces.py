#!/usr/bin/env python3
"""Writes the page's two piece sprites, page/pieces/standard.svg and page/pieces/knightmate.svg.

The pieces are our own drawings, on the 40 x 40 tile the board library's sprites use, one
group per piece named as the library names them (wk, wq, ... bp). The Knightmate set differs
in two pieces: its king, which jumps like a knight, is a knight with a crown, and its
king-stepping piece (M, the Mann) is a figure of its own, a man's head and shoulders.
Run it again after changing a drawing: python3 web/pieces.py
"""

import os

# The parts of each piece: (kind, attributes) with kind "path", "circle", "rect" or "line".
# "body" parts take the piece's colour; "detail" lines are drawn in the other colour over a
# black piece so that its shapes stay readable.
BASE = [("path", {"d": "M10.5,35 L29.5,35 C30.5,35 31,34.4 31,33.5 L31,32.5 C31,31.6 30.4,31 29.5,31 "
                       "L10.5,31 C9.6,31 9,31.6 9,32.5 L9,33.5 C9,34.4 9.6,35 10.5,35 Z"})]

PAWN = [
    ("path", {"d": "M14.5,31 C14.5,26 16.5,22.5 18,20.5 L22,20.5 C23.5,22.5 25.5,26 25.5,31 Z"}),
    ("path", {"d": "M15.5,21 C15.5,19.6 17.5,19 20,19 C22.5,19 24.5,19.6 24.5,21 C24.5,22 22.5,22.3 20,22.3 "
                   "C17.5,22.3 15.5,22 15.5,21 Z"}),
    ("circle", {"cx": "20", "cy": "14", "r": "5"}),
] + BASE

ROOK = [
    ("path", {"d": "M13.5,31 L14.5,17 L25.5,17 L26.5,31 Z"}),
    ("path", {"d": "M11.5,8 L15.5,8 L15.5,11 L18,11 L18,8 L22,8 L22,11 L24.5,11 L24.5,8 L28.5,8 "
                   "L28.5,15 L26.5,17 L13.5,17 L11.5,15 Z"}),
    ("detail", {"d": "M13.5,15 L26.5,15"}),
    ("detail", {"d": "M14.3,28.5 L25.7,28.5"}),
] + BASE

BISHOP = [
    ("path", {"d": "M16,31 L17,27 L23,27 L24,31 Z"}),
    ("path", {"d": "M20,8.5 C14,13.5 12.5,19 15.5,24.5 L24.5,24.5 C27.5,19 26,13.5 20,8.5 Z"}),
    ("rect", {"x": "14", "y": "24.5", "width": "12", "height": "2.8", "rx": "1.2"}),
    ("circle", {"cx": "20", "cy": "6.8", "r": "2.1"}),
    ("detail", {"d": "M22.5,13 L18.5,18.5"}),
    ("detail", {"d": "M17.5,21 L22.5,21"}),
] + BASE

QUEEN = [
    ("path", {"d": "M11.5,27.5 L9.5,14.5 L15,21.5 L15.5,11.5 L18.8,20.5 L20,9.5 L21.2,20.5 L24.5,11.5 "
                   "L25,21.5 L30.5,14.5 L28.5,27.5 Z"}),
    ("circle", {"cx": "9.5", "cy": "13.5", "r": "2"}),
    ("circle", {"cx": "15.5", "cy": "10.5", "r": "2"}),
    ("circle", {"cx": "20", "cy": "8.5", "r": "2"}),
    ("circle", {"cx": "24.5", "cy": "10.5", "r": "2"}),
    ("circle", {"cx": "30.5", "cy": "13.5", "r": "2"}),
    ("path", {"d": "M11.5,27.5 L28.5,27.5 L28,31 L12,31 Z"}),
    ("detail", {"d": "M12.3,25 C16,24 24,24 27.7,25"}),
] + BASE

KING = [
    ("path", {"d": "M12.5,28 C9,23 10.5,16.5 15.5,16.5 C18,16.5 19.5,18.5 20,21 C20.5,18.5 22,16.5 24.5,16.5 "
                   "C29.5,16.5 31,23 27.5,28 Z"}),
    ("path", {"d": "M20,21 C18.5,18.5 18,16.5 18,15 C18,13.5 19,12.5 20,12.5 C21,12.5 22,13.5 22,15 "
                   "C22,16.5 21.5,18.5 20,21 Z"}),
    ("path", {"d": "M18.8,12.5 L18.8,9.5 L16.5,9.5 L16.5,7.5 L18.8,7.5 L18.8,5 L21.2,5 L21.2,7.5 "
                   "L23.5,7.5 L23.5,9.5 L21.2,9.5 L21.2,12.5 Z"}),
    ("path", {"d": "M12.5,28 L27.5,28 L27,31 L13,31 Z"}),
    ("detail", {"d": "M13,25.5 C17,24.5 23,24.5 27,25.5"}),
] + BASE


def knight():
    """A horse's head looking left."""
    return [
        ("path", {"d": "M14,31 C13.5,27 15.5,24 19,21.5 C18,20.5 16.5,20.3 15,21 C13.5,21.7 12.5,22.8 11,23.2 "
                       "C9.2,23.6 8,22.3 8.4,20.8 C9,18.5 11.5,16.5 13,14.5 C14,13 14.5,11.5 15.5,10.5 "
                       "L15,7.5 L17.5,9.3 L19,7 L20,9.5 C25.5,10 30,14.5 30,22 C30,25.5 29.5,28.5 29,31 Z"}),
        ("circle", {"cx": "16.2", "cy": "14.2", "r": "1.1", "class": "eye"}),
        ("detail", {"d": "M21,11.5 C25,13 27.5,17 27.8,22.5"}),
        ("detail", {"d": "M10.5,21.2 L11.6,20.6"}),
    ] + BASE


# The knight of the Knightmate king, a little smaller and lower, under a crown.
CROWN = [
    ("path", {"d": "M15,10 L13.6,3.4 L17.6,6.6 L20.5,1.8 L23.4,6.6 L27.4,3.4 L26,10 Z"}),
    ("circle", {"cx": "20.5", "cy": "1.9", "r": "1.2"}),
    ("detail", {"d": "M15.4,8.4 L25.6,8.4"}),
]

ROYAL_KNIGHT = [("g", {"transform": "translate(2.2,3.6) scale(0.9)", "parts": knight()[:-len(BASE)]})] + CROWN + BASE

MANN = [
    ("path", {"d": "M10.5,31 C10.5,24.5 13.5,20.5 17.2,19.6 L22.8,19.6 C26.5,20.5 29.5,24.5 29.5,31 Z"}),
    ("circle", {"cx": "20", "cy": "13.2", "r": "5.6"}),
    ("path", {"d": "M13.8,12.2 C14.2,8 17,6.4 20,6.4 C23,6.4 25.8,8 26.2,12.2 C24,11 16,11 13.8,12.2 Z"}),
    ("detail", {"d": "M20,22 L20,28.5"}),
    ("detail", {"d": "M14.5,26.5 C15.5,24.5 16.5,23.5 17.5,23"}),
    ("detail", {"d": "M25.5,26.5 C24.5,24.5 23.5,23.5 22.5,23"}),
] + BASE

COLOURS = {
    "w": {"fill": "#ffffff", "stroke": "#1a1a1a", "detail": "#1a1a1a", "eye": "#1a1a1a"},
    "b": {"fill": "#2b2b2b", "stroke": "#0d0d0d", "detail": "#e8e8e8", "eye": "#e8e8e8"},
}


def render(parts, colour, indent):
    c = COLOURS[colour]
    lines = []
    for kind, attributes in parts:
        a = dict(attributes)
        if kind == "g":
            inner = a.pop("parts")
            lines.append(f'{indent}<g transform="{a["transform"]}">')
            lines += render(inner, colour, indent + "  ")
            lines.append(f"{indent}</g>")
            continue
        if kind == "detail":
            lines.append(f'{indent}<path d="{a["d"]}" fill="none" stroke="{c["detail"]}" stroke-width="1.1"/>')
            continue
        fill = c["eye"] if a.pop("class", None) == "eye" else c["fill"]
        stroke = "none" if fill == c["eye"] else c["stroke"]
        text = " ".join(f'{k}="{v}"' for k, v in a.items())
        lines.append(f'{indent}<{kind} {text} fill="{fill}" stroke="{stroke}" stroke-width="1.5"/>')
    return lines


def sprite(pieces, title):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">',
           f"  <title>{title}</title>"]
    for colour in "wb":
        for letter in "kqrbnp":
            out.append(f'  <g id="{colour}{letter}" stroke-linejoin="round" stroke-linecap="round">')
            out += render(pieces[letter], colour, "    ")
            out.append("  </g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page", "pieces")
    os.makedirs(here, exist_ok=True)
    chess = {"k": KING, "q": QUEEN, "r": ROOK, "b": BISHOP, "n": knight(), "p": PAWN}
    knightmate = dict(chess, k=ROYAL_KNIGHT, n=MANN)
    with open(os.path.join(here, "standard.svg"), "w") as f:
        f.write(sprite(chess, "Tobrik's chess pieces"))
    with open(os.path.join(here, "knightmate.svg"), "w") as f:
        f.write(sprite(knightmate, "Tobrik's Knightmate pieces: the king a crowned knight, the Mann a man"))


if __name__ == "__main__":
    main()

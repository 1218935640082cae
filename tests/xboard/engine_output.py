#!/usr/bin/env python3
"""Tobrik's thinking in xboard's Engine Output window, and xboard's Analysis Mode refused.

    engine_output.py TOBRIK OUTDIR

Runs under a display of its own (xvfb-run gives one): xboard plays Tobrik against fairymax
with Show Thinking on and the Engine Output window open. After some moves the script takes a
picture of the screen (OUTDIR/engine-output.png), opens the Mode menu from the keyboard
(OUTDIR/mode-menu.png) and chooses Analysis Mode (OUTDIR/analysis-refused.png). It checks
xboard's protocol log: Tobrik announced analyze=0 and wrote thinking lines in the protocol's
form (centipawns, centiseconds), and xboard never sent it "analyze".
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib

XBOARD = "/usr/games/xboard"
FAIRYMAX = "/usr/games/fairymax"
WITH_HOME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "with-home")
THINKING_RE = re.compile(r"^\d+ <first : (\d+) (-?\d+) (\d+) (\d+) ")


def png_of_xwd(xwd, path):
    """Writes a 24- or 32-bit TrueColor XWD dump (xwd -root) as a PNG."""
    header = struct.unpack(">25I", xwd[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if bits_per_pixel != 32:
        raise RuntimeError("xwd gave %d bits per pixel" % bits_per_pixel)
    data = xwd[header_size + 12 * ncolors:]
    rows = bytearray()
    for y in range(height):
        line = data[y * bytes_per_line:y * bytes_per_line + 4 * width]
        rows.append(0)  # no filter
        if byte_order == 0:  # LSB first: blue, green, red, pad
            pixels = bytearray(3 * width)
            pixels[0::3], pixels[1::3], pixels[2::3] = line[2::4], line[1::4], line[0::4]
        else:
            pixels = bytearray(3 * width)
            pixels[0::3], pixels[1::3], pixels[2::3] = line[1::4], line[2::4], line[3::4]
        rows += pixels

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def screenshot(path):
    png_of_xwd(subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout, path)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def main():
    tobrik, out = sys.argv[1], os.path.abspath(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    log = os.path.join(out, "xboard.log")
    # xboard with the output directory as the account's home (tools/with-home), so that no
    # settings file of the account reaches it; Tobrik outside that password view.
    cmd = [WITH_HOME, out, XBOARD, "-fcp", "env -u LD_PRELOAD " + os.path.abspath(tobrik),
           "-fd", out, "-scp", FAIRYMAX,
           "-secondComputerString", "", "-xponder", "-mps", "40", "-tc", "1", "-mg", "1",
           "-showThinking", "true", "-engineOutputUp", "true",
           "-settingsFile", os.path.join(out, "xboardrc"), "-saveSettingsOnExit", "false",
           "-soundProgram", "", "-debug", "-nameOfDebugFile", log]
    xboard = subprocess.Popen(cmd, cwd=out, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    problems = []
    try:
        time.sleep(15)  # some moves of each side
        # Without a window manager every window opens at the top left: move the Engine
        # Output window beside the board.
        for w in xdotool("search", "--name", "Engine Output"):
            xdotool("windowmove", w, "460", "0")
        time.sleep(1)
        screenshot(os.path.join(out, "engine-output.png"))
        main_window = xdotool("search", "--name", "vs. Fairy")
        if not main_window:
            problems.append("no xboard window")
        else:
            xdotool("windowfocus", main_window[0])
            xdotool("key", "F10")
            time.sleep(0.3)
            xdotool("key", "Right", "Right", "Right")  # File, Edit, View, Mode
            time.sleep(0.5)
            screenshot(os.path.join(out, "mode-menu.png"))
            xdotool("key", "Escape", "Escape")
            time.sleep(0.3)
            xdotool("windowfocus", main_window[0])
            xdotool("key", "ctrl+a")  # Mode > Analysis Mode
            time.sleep(1.5)
            screenshot(os.path.join(out, "analysis-refused.png"))
    finally:
        xboard.terminate()
        try:
            xboard.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xboard.kill()

    lines = open(log, errors="replace").read().splitlines()
    features = [l for l in lines if "<first : feature " in l]
    if not features or " analyze=0 " not in features[0]:
        problems.append("Tobrik's feature line has no analyze=0: %r" % features[:1])
    thinking = [l for l in lines if THINKING_RE.match(l)]
    if len(thinking) < 10:
        problems.append("only %d thinking lines of Tobrik in xboard's form" % len(thinking))
    sent = [l for l in lines if re.match(r"^\d+ >first : analyze", l)]
    if sent:
        problems.append("xboard sent Tobrik analyze: %r" % sent[0])
    for p in problems:
        print("PROBLEM: " + p)
    print("engine output: %d thinking lines of Tobrik read in xboard's log, analyze %s; "
          "screenshots in %s" % (len(thinking), "sent" if sent else "never sent", out))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

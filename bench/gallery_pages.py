#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The gallery over an archive of 5000 charts: the page and 77 thumbnails on
one kept-alive connection, each request after the first, a day of charts
from the API, and the program's start with the folder read once.
  bench/gallery_pages.py [BUILD_DIR]   (default build/default)
"""
import http.client
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/default"))
fax = os.path.join(build, "src/waveloom-fax")
charts = 5000


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def seed(archive):
    thumb = b"\x89PNG" + bytes(3000)  # about the size of a real thumbnail
    for i in range(charts):
        stem = f"202612{1 + i // 240:02d}T{i // 10 % 24:02d}{i % 10:02d}00Z-dwd"
        with open(os.path.join(archive, stem + ".png"), "wb") as png:
            png.write(b"\x89PNG" + bytes(60000))
        with open(os.path.join(archive, stem + "-thumb.png"), "wb") as png:
            png.write(thumb)
        with open(os.path.join(archive, stem + ".json"), "w") as record:
            record.write('{\n  "png": "%s.png",\n  "lines": 200\n}\n' % stem)


def main():
    if not os.access(fax, os.X_OK):
        sys.exit(f"bench/gallery_pages.py: build {fax} first")
    work = tempfile.mkdtemp()
    try:
        archive = os.path.join(work, "archive")
        os.makedirs(os.path.join(work, "run"))
        os.makedirs(archive)
        shutil.copy(os.path.join(root, "demo/FAXCFG.DAT"), os.path.join(work, "run"))
        with open(os.path.join(work, "keys"), "w") as keys:
            keys.write("wait 1\n")
        seed(archive)
        port = free_port()
        started = time.monotonic()
        program = subprocess.Popen(
            [fax, "--video=headless", "--clock=real", "--dir=" + os.path.join(work, "run"),
             "--keys=" + os.path.join(work, "keys"), "--archive=" + archive,
             f"--serve=127.0.0.1:{port}", "--idle-exit=120", "--max-time=120"],
            stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.01)
        print(f"serving {charts} charts {1000 * (time.monotonic() - started):.0f} ms after the start")
        connection = http.client.HTTPConnection("127.0.0.1", port)
        day = "2026-12-10"
        start = time.monotonic()
        connection.request("GET", "/")
        connection.getresponse().read()
        connection.request("GET", "/api/charts?day=" + day)
        listed = connection.getresponse().read()
        api_ms = 1000 * (time.monotonic() - start)
        names = [part.split('"')[0] for part in listed.decode().split('"thumb": "')[1:]][:77]
        each = []
        for name in names:
            at = time.monotonic()
            connection.request("GET", "/archive/" + name)
            connection.getresponse().read()
            each.append(1000 * (time.monotonic() - at))
        whole = 1000 * (time.monotonic() - start)
        print(f"page and a day of charts: {api_ms:.1f} ms; page, list and {len(each)} "
              f"thumbnails on one connection: {whole:.1f} ms; a request after the first: "
              f"median {statistics.median(each):.2f} ms, slowest {max(each):.2f} ms")
        program.terminate()
        program.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()

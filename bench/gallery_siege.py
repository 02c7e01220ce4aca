#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The gallery under hostile clients: the program's memory, its CPU and how
soon a well-behaved client is answered, while
  - four clients send headers as fast as they can, reconnecting when let go,
  - a slowloris of 600 connections sends a header byte each a second,
  - both at once.
  bench/gallery_siege.py [BUILD_DIR]   (default build/default; SIEGE_SECONDS=20)
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/default"))
fax = os.path.join(build, "src/waveloom-fax")
seconds = float(os.environ.get("SIEGE_SECONDS", "20"))
tick = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_s(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def answer_ms(port):
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as page:
            page.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            got = b""
            while b"</html>" not in got:
                more = page.recv(65536)
                if not more:
                    break
                got += more
        if not got.startswith(b"HTTP/1.1 200"):
            return None
    except OSError:
        return None
    return (time.monotonic() - start) * 1000


def flood(port, until):
    block = b"X-Flood: 1\r\n" * 5000
    while time.monotonic() < until:
        try:
            with socket.create_connection(("127.0.0.1", port)) as client:
                client.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                while time.monotonic() < until:
                    client.sendall(block)
        except OSError:
            pass


def slowloris(port, until, count=600):
    crowd = []
    for _ in range(count):
        try:
            client = socket.create_connection(("127.0.0.1", port))
            client.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
            crowd.append(client)
        except OSError:
            pass
    while time.monotonic() < until:
        time.sleep(1)
        for i, client in enumerate(crowd):
            try:
                client.sendall(b"X")
            except OSError:
                # Let go: another takes its place, as a slowloris does.
                client.close()
                try:
                    crowd[i] = socket.create_connection(("127.0.0.1", port))
                    crowd[i].sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                except OSError:
                    pass
    for client in crowd:
        client.close()


def siege(pid, port, attackers):
    until = time.monotonic() + seconds
    workers = [threading.Thread(target=a, args=(port, until)) for a in attackers]
    cpu_before = cpu_s(pid)
    for worker in workers:
        worker.start()
    answers, peak_rss, most_threads = [], 0, 0
    while time.monotonic() < until:
        time.sleep(0.5)
        answers.append(answer_ms(port))
        peak_rss = max(peak_rss, memory_kb(pid, "VmRSS"))
        most_threads = max(most_threads, threads(pid))
    for worker in workers:
        worker.join()
    cpu = (cpu_s(pid) - cpu_before) / seconds * 100
    answered = [a for a in answers if a is not None]
    slowest = f"{max(answered):.1f}" if answered else "-"
    return peak_rss, cpu, most_threads, f"{len(answered)}/{len(answers)}", slowest


def main():
    if not os.access(fax, os.X_OK):
        sys.exit(f"bench/gallery_siege.py: build {fax} first")
    work = tempfile.mkdtemp()
    try:
        os.makedirs(os.path.join(work, "run"))
        os.makedirs(os.path.join(work, "archive"))
        shutil.copy(os.path.join(root, "demo/FAXCFG.DAT"), os.path.join(work, "run"))
        with open(os.path.join(work, "keys"), "w") as keys:
            keys.write("wait 1\n")
        port = free_port()
        longest = str(int(4 * seconds + 60))
        program = subprocess.Popen(
            [fax, "--video=headless", "--clock=real", "--dir=" + os.path.join(work, "run"),
             "--keys=" + os.path.join(work, "keys"), "--archive=" + os.path.join(work, "archive"),
             f"--serve=127.0.0.1:{port}", "--idle-exit=" + longest, "--max-time=" + longest],
            stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        for _ in range(100):
            if answer_ms(port) is not None:
                break
            time.sleep(0.05)
        pid = program.pid
        print(f"idle: {memory_kb(pid, 'VmRSS')} kB resident, {threads(pid)} threads, "
              f"{answer_ms(port):.1f} ms to answer the page")
        print(f"{'':<26} {'peak kB':>8} {'CPU %':>6} {'threads':>7} {'answered':>9} "
              f"{'slowest ms':>10}")
        for name, attackers in [("4 header floods", [flood] * 4),
                                ("600 slow connections", [slowloris]),
                                ("both", [flood] * 4 + [slowloris])]:
            rss, cpu, most, answered, slowest = siege(pid, port, attackers)
            print(f"{name:<26} {rss:>8} {cpu:>6.0f} {most:>7} {answered:>9} {slowest:>10}")
        time.sleep(3)
        print(f"after: {memory_kb(pid, 'VmRSS')} kB resident (peak {memory_kb(pid, 'VmHWM')} kB), "
              f"{answer_ms(port):.1f} ms to answer the page")
        program.terminate()
        program.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()

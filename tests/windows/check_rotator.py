"""zarv-host.exe turns a rotator through Winsock: under Wine, against a fake rotator daemon
on the loopback port of this machine, which Wine shares. One run with --wait, so that the
connection, the range, the turn and the position all go through the Windows side.

    check_rotator.py WINE-RUN.SH ZARV-HOST.EXE
"""
import socket
import subprocess
import sys
import threading

ANSWERS = {"+\\dump_caps": "dump_caps:\nMin Azimuth:\t\t-180.00\nMax Azimuth:\t\t180.00\n"
                          "Min Elevation:\t\t0.00\nMax Elevation:\t\t90.00\nRPRT 0\n",
           "P -90.00 0.00": "RPRT 0\n",
           "p": "-90.00\n0.00\n"}


def serve(server, received):
    conn, _ = server.accept()
    with conn:
        data = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
            while b"\n" in data:
                line, data = data.split(b"\n", 1)
                received.append(line.decode())
                if line.decode() in ANSWERS:
                    conn.sendall(ANSWERS[line.decode()].encode())


def main(wine_run, host):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    received = []
    thread = threading.Thread(target=serve, args=(server, received), daemon=True)
    thread.start()
    port = server.getsockname()[1]
    done = subprocess.run(["bash", wine_run, host, "rotate", "270", "--rotctld",
                           "127.0.0.1:%d" % port, "--wait", "--timeout", "10"],
                          capture_output=True, timeout=600)
    server.close()
    thread.join(5)
    out = done.stdout.decode("utf-8", "replace").replace("\r", "")
    expected = ("turning the rotator at 127.0.0.1:%d to 270.0 degrees (sent as -90.0): the azimuth "
                "given\nrotator: -90.0 degrees\n" % port)
    failures = []
    if done.returncode != 0 or out != expected:
        failures.append("exit %d, printed %r, said %r" % (
            done.returncode, out, done.stderr.decode("utf-8", "replace")))
    if received != ["+\\dump_caps", "P -90.00 0.00", "p", "q"]:
        failures.append("the daemon got %r" % received)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("zarv-host.exe turned the rotator through Winsock")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

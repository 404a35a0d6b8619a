"""zarv-host.exe countries --update under Wine, through WinHTTP, against a loopback HTTP
server that holds a newer release of the shipped country file (one whole call only it has):
installed into the user data folder, and answered.

    check_update.py WINE_RUN ZARV_HOST_EXE SOURCE
"""
import datetime
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading


def main(wine_run, host, source):
    release = "VER" + (datetime.date.today() - datetime.timedelta(days=1)).strftime("%Y%m%d")
    with tempfile.TemporaryDirectory(prefix="zarv-wine-update-") as work:
        served = os.path.join(work, "served")
        os.makedirs(served)
        for name in ("cty.dat", "cty.csv"):
            with open(os.path.join(source, "data", name), "rb") as f:
                data = f.read().replace(b"=VER20230502", b"=" + release.encode())
            if name == "cty.dat":
                data = data.replace(b"=VE2EM/M,", b"=VE2EM/M,=DL9NEW,", 1)
            with open(os.path.join(served, name), "wb") as f:
                f.write(data)
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=served)
        handler.log_message = lambda *_: None
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        # The user data folder as Windows sees it: the root of the Unix tree is Z:.
        user = os.path.join(work, "user")
        os.makedirs(user)
        with open(os.path.join(user, "age-noted"), "w") as f:
            f.write("%d\n" % int(datetime.datetime.now().timestamp()))
        env = dict(os.environ, ZARV_DATA_DIR="Z:" + user.replace("/", "\\"))
        try:
            url = "http://127.0.0.1:%d/" % server.server_address[1]
            update = subprocess.run([wine_run, host, "countries", "--update", "--url", url],
                                    env=env, capture_output=True, text=True, timeout=300)
            beam = subprocess.run([wine_run, host, "beam", "DL9NEW"], env=env,
                                  capture_output=True, text=True, timeout=300)
        finally:
            server.shutdown()
        expected = "countries: %s installed (was VER20230502)\n" % release
        failures = []
        if (update.returncode, update.stdout) != (0, expected):
            failures.append("update: exit %d, %r, %r" % (update.returncode, update.stdout,
                                                          update.stderr))
        if beam.returncode != 0 or not beam.stdout.startswith("DL9NEW: Canada (VE)"):
            failures.append("beam DL9NEW: %r, %r" % (beam.stdout, beam.stderr))
        if not os.path.isfile(os.path.join(user, "countries.idx")):
            failures.append("no countries.idx in the user data folder")
        for failure in failures:
            print("FAIL: " + failure)
        if not failures:
            print("zarv-host.exe countries --update installed %s through WinHTTP" % release)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

"""zarv-host countries --update against servers on this machine's loopback: HTTP and HTTPS
(a test CA made by openssl), a newer release installed and answered, the same one current,
and every bad answer refused with the old index answering."""
import datetime
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

from host_test_support import FolderTest, SOURCE, run

NEW_CALL = "DL9NEW"  # a whole call only the newer release has: Canada, not Germany


def release_days_ago(days):
    return "VER" + (datetime.date.today() - datetime.timedelta(days=days)).strftime("%Y%m%d")


def shipped(name):
    with open(os.path.join(SOURCE, "data", name), "rb") as f:
        return f.read()


def release_of(release, dat=True, whole_call=True):
    """The shipped cty.dat or cty.csv as another release; the cty.dat with NEW_CALL added."""
    data = shipped("cty.dat" if dat else "cty.csv").replace(b"=VER20230502",
                                                              b"=" + release.encode())
    if dat and whole_call:
        data = data.replace(b"=VE2EM/M,", b"=VE2EM/M,=" + NEW_CALL.encode() + b",", 1)
    return data


def without_first_entities(dat, count):
    """A cty.dat without its first entities: each begins on a line that is not indented."""
    lines = dat.split(b"\n")
    starts = [i for i, line in enumerate(lines) if line and not line[:1].isspace()]
    return b"\n".join(lines[starts[count]:])


LAST_MODIFIED = "Tue, 01 Dec 2026 10:00:00 GMT"


class Handler(http.server.BaseHTTPRequestHandler):
    """Folders of files (server.folders), each path a behaviour of its own."""

    def log_message(self, *_):
        pass

    def do_GET(self):
        folder, _, name = self.path.strip("/").rpartition("/")
        if folder == "silent":
            self.server.stop.wait(30)  # never answers
            return
        if folder == "huge":
            self.send_response(200)
            self.end_headers()  # no length: the body goes on until the reader stops
            chunk = b"x" * (1 << 20)
            try:
                for _ in range(100):
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        if folder == "moved":
            self.send_response(302)
            self.send_header("Location", "/good/" + name)
            self.end_headers()
            return
        body = self.server.folders.get(folder, {}).get(name)
        if body is None:
            self.send_error(404)
            return
        if self.headers.get("If-Modified-Since") == LAST_MODIFIED:
            self.send_response(304)
            self.end_headers()
            return
        self.server.served.append(self.path)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", LAST_MODIFIED)
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, folders, context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.folders, self.served, self.stop = folders, [], threading.Event()
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, folder, scheme="http"):
        return "%s://127.0.0.1:%d/%s/" % (scheme, self.server_address[1], folder)

    def close(self):
        self.stop.set()
        self.shutdown()
        self.server_close()


def make_ca(folder, name):
    """A test CA's certificate and key (EC: quick to make)."""
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=" + name], check=True, capture_output=True)
    return key, cert


def make_server_certificate(folder, ca_key, ca_cert):
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, extensions = os.path.join(folder, "server.pem"), os.path.join(folder, "san.cnf")
    with open(extensions, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
                    "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", extensions],
                   check=True, capture_output=True)
    return key, cert


class UpdateTest(FolderTest):
    NEW = release_days_ago(1)

    @classmethod
    def setUpClass(cls):
        new_dat, new_csv = release_of(cls.NEW), release_of(cls.NEW, dat=False)
        dat = new_dat.decode("latin-1")
        cls.folders = {
            "good": {"cty.dat": new_dat, "cty.csv": new_csv},
            "old": {"cty.dat": release_of("VER20230101"),
                    "cty.csv": release_of("VER20230101", dat=False)},
            "truncated": {"cty.dat": dat[:len(dat) // 2].encode("latin-1"), "cty.csv": new_csv},
            "html": {"cty.dat": b"<!DOCTYPE html><html><body><h1>Service unavailable</h1>"
                                b"</body></html>\n", "cty.csv": new_csv},
            "othercsv": {"cty.dat": new_dat, "cty.csv": release_of("VER20230101", dat=False)},
            "fewer": {"cty.dat": without_first_entities(new_dat, 10), "cty.csv": new_csv},
            "nocsv": {"cty.dat": new_dat},
        }
        cls.server = Server(cls.folders)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ, ZARV_DATA_DIR=self.path("user"))
        os.makedirs(self.path("user"))
        # The note on an old file is for its own test.
        with open(self.path("user/age-noted"), "w") as f:
            f.write("%d\n" % int(datetime.datetime.now().timestamp()))

    def zarv(self, *args, env=None):
        old = os.environ.copy()
        os.environ.clear()
        os.environ.update(env or self.env)
        try:
            return run(*args)
        finally:
            os.environ.clear()
            os.environ.update(old)

    def update(self, url, *more, env=None):
        return self.zarv("countries", "--update", "--url", url, *more, env=env)

    def country_of_new_call(self):
        code, out, err = self.zarv("beam", NEW_CALL)
        self.assertEqual(code, 0, err)
        return out.split("\n")[0]

    def test_a_newer_release_is_installed_and_answers(self):
        self.assertIn("Germany", self.country_of_new_call())
        code, out, err = self.update(self.server.url("good"))
        self.assertEqual((code, out, err),
                         (0, "countries: %s installed (was VER20230502)\n" % self.NEW, ""))
        self.assertIn("Canada", self.country_of_new_call())
        self.assertTrue(os.path.isfile(self.path("user/countries.idx")))
        code, out, _ = self.zarv("--version")
        self.assertIn("release %s, %s" % (self.NEW, self.path("user/countries.idx")), out)

    def test_the_same_release_is_current_and_not_downloaded_twice(self):
        self.assertEqual(self.update(self.server.url("good"))[0], 0)
        before = len(self.server.served)
        code, out, err = self.update(self.server.url("good"))
        self.assertEqual((code, out, err), (0, "countries: %s is current\n" % self.NEW, ""))
        self.assertEqual(len(self.server.served), before)  # a 304, no body
        # A redirect is followed, to the same files.
        code, out, err = self.update(self.server.url("moved"), "--force")
        self.assertEqual((code, out), (0, "countries: %s installed (was %s)\n" % (self.NEW,
                                                                                  self.NEW)), err)

    def test_an_older_release_is_installed_only_with_force(self):
        code, out, _ = self.update(self.server.url("old"))
        self.assertEqual((code, out), (0, "countries: VER20230101 is older than the installed "
                                          "VER20230502; not installed (--force installs it)\n"))
        self.assertFalse(os.path.exists(self.path("user/countries.idx")))
        code, out, _ = self.update(self.server.url("old"), "--force")
        self.assertEqual((code, out), (0, "countries: VER20230101 installed (was VER20230502)\n"))

    def test_bad_answers_are_refused_and_the_old_index_answers(self):
        cases = [  # folder, more options, exit code, what the reason holds
            ("truncated", (), 2, "/truncated/cty.dat: line "),
            ("html", (), 2, "/html/cty.dat: line 1: "),
            ("othercsv", (), 2, "not one release"),
            ("fewer", (), 2, "336 entities, the index in use 346: more than 5 fewer"),
            ("nocsv", (), 3, "HTTP 404"),
            ("missing", (), 3, "HTTP 404"),
            ("silent", ("--timeout", "2"), 3, "cty.dat"),
            ("huge", (), 3, "larger than 16 MB"),
        ]
        for folder, more, exit_code, reason in cases:
            with self.subTest(folder):
                code, out, err = self.update(self.server.url(folder), *more)
                self.assertEqual((code, out), (exit_code, ""), err)
                self.assertTrue(err.startswith("countries: not installed: "), err)
                self.assertIn(reason, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertFalse(os.path.exists(self.path("user/countries.idx")))
                self.assertEqual([n for n in os.listdir(self.path("user"))
                                  if n.endswith(".download")], [])
                self.assertIn("Germany", self.country_of_new_call())

    def test_unencrypted_downloads_only_from_loopback(self):
        for url in ("http://192.0.2.1/cty/", "ftp://127.0.0.1/", "file:///etc/"):
            with self.subTest(url):
                code, _, err = self.update(url)
                self.assertEqual(code, 3)
                self.assertIn("only https:// addresses", err)

    def test_https_checks_the_certificate(self):
        ca_key, ca_cert = make_ca(self.folder, "zarv-test-ca")
        _, other_ca = make_ca(self.folder, "zarv-other-ca")
        key, cert = make_server_certificate(self.folder, ca_key, ca_cert)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server = Server(self.folders, context)
        try:
            url = server.url("good", "https")
            code, _, err = self.update(url, env=dict(self.env, SSL_CERT_FILE=other_ca))
            self.assertEqual(code, 3, err)
            self.assertIn("certificate", err.lower())
            self.assertIn("Germany", self.country_of_new_call())
            code, out, err = self.update(url, env=dict(self.env, SSL_CERT_FILE=ca_cert))
            self.assertEqual((code, out), (0, "countries: %s installed (was VER20230502)\n"
                                              % self.NEW), err)
        finally:
            server.close()

    def test_a_host_installs_files_it_downloaded_itself(self):
        """The C face's install step as a Python host calls it."""
        sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
        import zarv
        self.write("new.dat", self.folders["good"]["cty.dat"])
        self.write("new.csv", self.folders["good"]["cty.csv"])
        self.write("other.csv", self.folders["othercsv"]["cty.csv"])
        old = os.environ.get("ZARV_DATA_DIR")
        os.environ["ZARV_DATA_DIR"] = self.path("user")
        try:
            self.assertEqual(zarv.user_data_folder(), self.path("user"))
            with self.assertRaisesRegex(zarv.BadInput, "not one release"):
                zarv.install_countries(self.path("new.dat"), self.path("other.csv"))
            self.assertFalse(os.path.exists(self.path("user/countries.idx")))
            # A live handle the look-up found the shipped index for, open
            # before the first install into the user's folder.
            live = zarv.Countries()
            self.assertIn("Germany", live.resolve(NEW_CALL).country.name)
            self.assertEqual(zarv.install_countries(self.path("new.dat"), self.path("new.csv")),
                             (self.NEW, "VER20230502", 346, 346, True))
            self.assertEqual(zarv.beam(NEW_CALL).country.name, "Canada")
            self.assertEqual(live.resolve(NEW_CALL).country.name, "Canada")
            live.close()
            self.assertFalse(zarv.install_countries(self.path("new.dat"),
                                                    self.path("new.csv")).installed)
        finally:
            os.environ["ZARV_DATA_DIR"] = old

    def test_an_old_file_is_noted_once_a_day(self):
        os.remove(self.path("user/age-noted"))
        code, _, err = self.zarv("beam", "DL1ABC")
        self.assertEqual(code, 0)
        days = (datetime.date.today() - datetime.date(2023, 5, 2)).days
        self.assertEqual(err, "note: the country file is VER20230502 (%d days old); zarv-host "
                              "countries --update\n" % days)
        self.assertEqual(self.zarv("beam", "DL1ABC")[2], "")
        # A new release is not old.
        os.remove(self.path("user/age-noted"))
        self.assertEqual(self.update(self.server.url("good"))[0], 0)
        self.assertEqual(self.zarv("beam", "DL1ABC")[2], "")


if __name__ == "__main__":
    unittest.main()

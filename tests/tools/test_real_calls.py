"""A real list of call signs (Debian's hamradio-files, MASTER.SCP): every call
of at most 6 characters goes into an index with its line number as value, and
every one is looked up through zarv-host's look-up and checked."""
import os
import unittest

from host_test_support import FolderTest, run

MASTER = "/usr/share/hamradio-files/MASTER.SCP"


class RealCalls(FolderTest):
    def test_every_call_is_found_with_its_value(self):
        self.assertTrue(os.path.exists(MASTER), MASTER + " is missing: install hamradio-files")
        seen = set()
        lines = []
        with open(MASTER, "rb") as f:
            for number, raw in enumerate(f, start=1):
                call = raw.strip()
                if not call or call.startswith(b"#") or len(call) > 6 or call in seen:
                    continue
                seen.add(call)
                lines.append(call + b"," + str(number).encode())
        self.assertGreater(len(lines), 80000)
        csv = self.write("calls.csv", b"\n".join(lines) + b"\n")
        code, out, err = run("build", csv, self.path("calls"))
        self.assertEqual(code, 0, err)

        code, out, err = run("check", csv, "--index", self.path("calls.idx"))
        print("\n" + out.strip())
        self.assertEqual(code, 0, out + err)
        self.assertIn("%d keys looked up, 0 wrong" % len(lines), out)
        most = int(out.split("at most ")[1].split(",")[0])
        self.assertLessEqual(most, len(lines).bit_length())

        for call in ("QQ0QQ", "A", "ZZZZZZ", "DL1AAAA", "0", "K1ABC/P"):
            if call.encode() in seen:
                continue
            code, out, _ = run("lookup", call, "--index", self.path("calls.idx"))
            self.assertEqual((code, out), (1, "%s: not found\n" % call))


if __name__ == "__main__":
    unittest.main()

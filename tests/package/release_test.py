"""scripts/release against a build that trusts a throwaway minisign key:
it refuses a signature by another key, AppStream metadata whose newest
release is not the build's version, and a package of the same name with
other bytes in its output folder, each with a clear message and nothing
published; a correct release publishes the very archive scripts/package made.

The build is a copy of KESTRUNE_BUILD_DIR's outputs (its program and the
engine's navigation guard linked, its share/ copied) whose CMakeCache.txt
names the throwaway key as the update key.
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BASE_URL = "https://downloads.example.test/downloads/"


def make_keys(folder):
    folder.mkdir(parents=True)
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", folder / "k.pub", "-s", folder / "k.key"], check=True,
                   capture_output=True)
    return folder / "k.pub", folder / "k.key"


class Release(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="kestrune-release-"))
        real = Path(os.environ["KESTRUNE_BUILD_DIR"])
        cls.trusted_pub, cls.trusted_key = make_keys(cls.work / "trusted")
        cls.foreign_pub, cls.foreign_key = make_keys(cls.work / "foreign")
        cls.build = cls.make_build("build", real)
        cls.version = next(line.split("=", 1)[1] for line in (cls.build / "CMakeCache.txt").read_text().splitlines()
                           if line.startswith("CMAKE_PROJECT_VERSION:STATIC="))

    @classmethod
    def make_build(cls, name, real):
        build = cls.work / name
        build.mkdir()
        key = base64.b64encode(cls.trusted_pub.read_bytes()).decode()
        cache = [f"KESTRUNE_UPDATE_PUBKEY:STRING={key}" if line.startswith("KESTRUNE_UPDATE_PUBKEY:") else line
                 for line in (real / "CMakeCache.txt").read_text().splitlines()]
        (build / "CMakeCache.txt").write_text("\n".join(cache) + "\n")
        (build / "kestrune_desktop").symlink_to(real / "kestrune_desktop")
        (build / "web-extensions").symlink_to(real / "web-extensions")
        shutil.copytree(real / "share", build / "share")
        return build

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def release(self, out, key, build=None):
        return subprocess.run([sys.executable, ROOT / "scripts" / "release", "--build", build or self.build,
                               "--key", key, "--out", out, "--base-url", BASE_URL, "--development"],
                              capture_output=True, text=True)

    def archive_name(self):
        return f"kestrune-desktop-{self.version}-linux-{os.uname().machine}.tar.gz"

    def assert_refused(self, result, out, message):
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(message, result.stderr)
        self.assertFalse((out / "latest.json").exists())
        self.assertFalse((out / f"{self.archive_name()}.minisig").exists())

    def test_a_release_publishes_the_archive_scripts_package_made(self):
        dist = self.work / "dist"
        made = subprocess.run([ROOT / "scripts" / "package", "--build", self.build, "--out", dist, "--development"],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        packaged = (dist / self.archive_name()).read_bytes()

        # Into a folder of its own: the same bytes.
        released = self.work / "released"
        result = self.release(released, self.trusted_key)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((released / self.archive_name()).read_bytes(), packaged)
        # Into scripts/package's folder: its archive is the one signed.
        result = self.release(dist, self.trusted_key)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((dist / self.archive_name()).read_bytes(), packaged)
        verified = subprocess.run(["minisign", "-V", "-p", self.trusted_pub, "-m", dist / self.archive_name()],
                                  capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertIn(f"kestrune-desktop {self.version} linux-", verified.stdout)
        manifest = (dist / "latest.json").read_text()
        self.assertIn(f'"version": "{self.version}"', manifest)
        self.assertNotIn("notes", manifest)

    def test_a_key_the_build_does_not_trust_is_refused(self):
        out = self.work / "foreign-out"
        self.assert_refused(self.release(out, self.foreign_key), out,
                            "does not verify with the key the build trusts")
        self.assertFalse((out / self.archive_name()).exists())

    def test_appstream_metadata_of_another_version_is_refused(self):
        stale = self.make_build("stale", Path(os.environ["KESTRUNE_BUILD_DIR"]))
        metainfo = stale / "share" / "metainfo" / "com.kestrune.desktop.metainfo.xml"
        text = metainfo.read_text()
        metainfo.write_text(text.replace(f'<release version="{self.version}"', '<release version="0.0.1"', 1))
        out = self.work / "stale-out"
        self.assert_refused(self.release(out, self.trusted_key, stale), out,
                            f"newest release is 0.0.1, not the build's version {self.version}")
        self.assertFalse((out / self.archive_name()).exists())

    def test_another_package_of_the_same_name_is_refused(self):
        out = self.work / "mismatched-out"
        out.mkdir()
        other = out / self.archive_name()
        other.write_bytes(b"another archive of the same name")
        self.assert_refused(self.release(out, self.trusted_key), out, "is not the package this release signs")
        self.assertEqual(other.read_bytes(), b"another archive of the same name")


if __name__ == "__main__":
    unittest.main()

"""The page bridge belongs to the top document: a frame of another origin
inside an allowed page reaches nothing of it."""

import unittest

from harness import APP_ORIGIN, ShellTestCase


class ForeignFrame(ShellTestCase):
    url = f"{APP_ORIGIN}/dashboard/iframe-test"

    def test_a_frame_of_another_origin_gets_nothing_of_the_bridge(self):
        # The top document completed the readiness handshake: its bridge works.
        self.wait_ready("/dashboard/iframe-test")
        report = self.app.wait_for("LOG", lambda value: value.get("kind") == "iframe-report")["data"]

        self.assertEqual(report["origin"], "http://localhost:3001")
        # No page API of its own, and none of its parent's.
        self.assertEqual(report["ownIpc"], {"value": "undefined"})
        for probe in ("parentIpc", "topIpc", "parentDocument"):
            self.assertIn("SecurityError", report[probe].get("error", ""), probe)
        # No native message handler in its world, so nothing to post to.
        self.assertEqual(report["messageHandlers"], {"value": "undefined"})
        for probe in ("bridgeHandler", "handlerPost"):
            self.assertIn("TypeError", report[probe].get("error", ""), probe)
        # No relay in the frame takes a port offered in its document.
        self.assertEqual(report["ownConnect"], {"value": "true"})

    def test_only_the_top_frames_bridge_world_has_the_native_sender(self):
        ready = self.wait_ready("/dashboard/iframe-test")
        report = self.app.wait_for("LOG", lambda value: value.get("kind") == "iframe-report")["data"]
        # The frame's world has no sender, and its parent's is out of its reach.
        self.assertEqual(report["bridgeSender"], {"value": "undefined"})
        self.assertIn("SecurityError", report["topSender"].get("error", ""))
        # The top document's own world, whose bridge works, has none either.
        self.assertEqual(self.app.value(ready["documentId"], "bridge-reach"),
                         {"sender": "undefined", "deliver": "undefined", "messageHandlers": "undefined"})


if __name__ == "__main__":
    unittest.main()

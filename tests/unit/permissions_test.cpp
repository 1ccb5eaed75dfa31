/*
 * Exercises the answers that PermissionMemory gives to a page's request for a device or feature,
 * and the wording of the question. What remember stores for an origin and a kind is what decide
 * later reads, and where nothing is stored the verdict for an ordinary kind is to ask. Some
 * verdicts come before that lookup: a false first argument or an origin of "null" is denied
 * whatever was remembered. Each test builds its own memory, so no answer carries over from one to
 * the next.
 */
#include <gtest/gtest.h>

#include "shellkit/app/ui_texts.h"
#include "shellkit/permissions/permissions.h"

namespace {

using shellkit::PermissionKind;
using shellkit::PermissionMemory;
using shellkit::PermissionVerdict;

TEST(Permissions, AskedOnceThenRememberedPerOriginAndKind) {
  PermissionMemory memory;
  const std::string app = "http://localhost:3000";
  EXPECT_EQ(memory.decide(true, app, PermissionKind::camera), PermissionVerdict::ask);
  memory.remember(app, PermissionKind::camera, true);
  memory.remember(app, PermissionKind::geolocation, false);
  EXPECT_EQ(memory.decide(true, app, PermissionKind::camera), PermissionVerdict::allow);
  EXPECT_EQ(memory.decide(true, app, PermissionKind::geolocation), PermissionVerdict::deny);
  EXPECT_EQ(memory.decide(true, app, PermissionKind::microphone), PermissionVerdict::ask);
  // The camera answer belongs to the localhost origin alone, so another origin starts with a
  // question.
  EXPECT_EQ(memory.decide(true, "https://kestrune.com", PermissionKind::camera), PermissionVerdict::ask);
}

TEST(Permissions, PagesOutsideTheRulesAreRefusedWithoutAQuestion) {
  PermissionMemory memory;
  // A remembered yes is put in first to show that it cannot outweigh the false argument below.
  memory.remember("http://localhost:8080", PermissionKind::camera, true);
  for (const auto kind : {PermissionKind::camera, PermissionKind::microphone, PermissionKind::screen,
                          PermissionKind::geolocation, PermissionKind::notifications, PermissionKind::clipboard}) {
    EXPECT_EQ(memory.decide(false, "http://localhost:8080", kind), PermissionVerdict::deny);
    // "null" is how browsers write an opaque origin. Unrelated pages can share that text, so no
    // answer could be tied to one of them.
    EXPECT_EQ(memory.decide(true, "null", kind), PermissionVerdict::deny);
  }
}

TEST(Permissions, DeviceNamesGoWithAnAllowedCaptureDevice) {
  PermissionMemory memory;
  const std::string app = "https://kestrune.com";
  // The device list never leads to a question: with nothing remembered it is denied, not asked. A
  // refused microphone changes nothing, and one allowed capture device, here the camera, is enough
  // even though the microphone stays refused.
  EXPECT_EQ(memory.decide(true, app, PermissionKind::device_list), PermissionVerdict::deny);
  memory.remember(app, PermissionKind::microphone, false);
  EXPECT_EQ(memory.decide(true, app, PermissionKind::device_list), PermissionVerdict::deny);
  memory.remember(app, PermissionKind::camera, true);
  EXPECT_EQ(memory.decide(true, app, PermissionKind::device_list), PermissionVerdict::allow);
  EXPECT_EQ(memory.decide(false, app, PermissionKind::device_list), PermissionVerdict::deny);
}

TEST(Permissions, QuestionTexts) {
  const shellkit::UiTexts texts;
  EXPECT_EQ(texts.permission_question(PermissionKind::camera, "https://kestrune.com"),
            "https://kestrune.com wants to use your camera.");
  // Every occurrence of the placeholder is replaced, not just the first.
  EXPECT_EQ(shellkit::fill_text("{name} and {name}", "{name}", "a"), "a and a");
}

}  // namespace

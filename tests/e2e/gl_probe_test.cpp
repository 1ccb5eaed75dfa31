// The GL probe on this machine's real EGL stack. With Mesa told to render in
// software, whatever GPU the machine has, the probe must find a GL and name a
// software renderer, which turns accelerated compositing off.

#include <gtest/gtest.h>

#include <cstdlib>

#include "shellkit/gtk/gtk_gl_probe.h"

namespace {

TEST(GlProbe, NamesMesasSoftwareRenderer) {
  ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
  const shellkit::GlRenderer found = shellkit::gtk::probe_gl_renderer();
  ASSERT_TRUE(found.name.has_value()) << found.problem;
  EXPECT_TRUE(shellkit::is_software_renderer(*found.name)) << *found.name;
  EXPECT_EQ(shellkit::compositing_for(found), shellkit::Compositing::off);
}

TEST(GlProbe, CanRunAgain) {
  // The probe leaves nothing current and terminates its display: a second
  // probe in the same process gets the same answer.
  ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
  const auto first = shellkit::gtk::probe_gl_renderer();
  const auto second = shellkit::gtk::probe_gl_renderer();
  EXPECT_EQ(first.name, second.name);
}

}  // namespace

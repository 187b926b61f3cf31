// Which display platform the terminal asks Qt for.

#include "platform/uDisplayPlatform.h"

#include <gtest/gtest.h>

namespace {

// By these cases, "xcb" is returned only when the first field is empty and both a Wayland and an
// X11 display are named. Any value already in the first field, or only one display, gives an empty
// result, leaving the choice to Qt.
TEST(DisplayPlatform, AWaylandDesktopWithX11GetsX11AndAnyChoiceMadeStands) {
  const struct {
    const char* name;
    TDisplayEnvironment environment;
    QByteArray platform;
  } cases[] = {
      {"Wayland with XWayland", {"", "wayland-0", ":0"}, "xcb"},
      {"Wayland only: Qt's choice", {"", "wayland-0", ""}, ""},
      {"X11 only: Qt's choice", {"", "", ":0"}, ""},
      {"chosen by whoever started it", {"wayland", "wayland-0", ":0"}, ""},
      {"nothing", {"", "", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseQtPlatform(c.environment), c.platform);
  }
}

// Only the Wayland platforms give text about their limits; each checked phrase must appear in its
// own variant's text.
TEST(DisplayPlatform, OnlyWaylandHasLimitsToLog) {
  EXPECT_TRUE(PlatformLimits("xcb").isEmpty());
  EXPECT_TRUE(PlatformLimits("offscreen").isEmpty());
  EXPECT_TRUE(PlatformLimits("wayland").contains(QStringLiteral("无法指定显示器")));
  EXPECT_TRUE(PlatformLimits("wayland-egl").contains(QStringLiteral("最前")));
}

}  // namespace

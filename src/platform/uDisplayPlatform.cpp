/*
 * Picks Qt's display platform from the environment before the application exists, preferring X11
 * when both a Wayland and an X11 display are offered, and gives the log a note of what is lost on
 * Wayland.
 */
#include "platform/uDisplayPlatform.h"

#include <QtGlobal>

QByteArray ChooseQtPlatform(const TDisplayEnvironment& environment) {
  // A platform already set by whoever started the terminal wins; empty leaves it untouched.
  if (!environment.QtPlatform.isEmpty()) return {};
  if (!environment.WaylandDisplay.isEmpty() && !environment.X11Display.isEmpty()) return "xcb";
  return {};
}

void ChooseQtPlatform() {
  const QByteArray platform =
      ChooseQtPlatform({qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")});
  if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

QString PlatformLimits(const QString& platformName) {
  if (!platformName.startsWith(QLatin1String("wayland"))) return {};
  return QStringLiteral(
      "Wayland 桌面（无 X11）：窗口无法指定显示器、无法保持在最前，切换屏幕按钮无效；视频以内存帧显示");
}

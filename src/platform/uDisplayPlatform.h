#pragma once
// Which of Qt's display platforms the terminal runs on. On a Wayland desktop that also offers X11
// (XWayland, as GNOME's Wayland session does) it takes X11: a Wayland client can neither put
// itself on a chosen monitor nor stay above other windows, and the terminal must do both.

#include <QByteArray>
#include <QString>

struct TDisplayEnvironment {
  QByteArray QtPlatform;      // QT_QPA_PLATFORM: a choice made by whoever started the terminal
  QByteArray WaylandDisplay;  // WAYLAND_DISPLAY
  QByteArray X11Display;      // DISPLAY
};

// The platform to ask Qt for, or empty to leave Qt's own choice.
QByteArray ChooseQtPlatform(const TDisplayEnvironment& environment);

// Reads the environment and sets QT_QPA_PLATFORM by that choice; before the QApplication exists.
void ChooseQtPlatform();

// For the log, once it exists: what the terminal cannot do on the platform Qt took; empty where
// it can do everything.
QString PlatformLimits(const QString& platformName);

/*
 * Folds a burst of monitor changes into one delayed call. Geometry changes on any watched screen,
 * screens added or removed and a primary-screen switch all restart one single-shot timer, so the
 * callback runs only kSettle after the last change.
 */
#include "ui/uMonitorWatch.h"

#include <QGuiApplication>
#include <QScreen>

TMonitorWatch::TMonitorWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), FChanged(std::move(changed)) {
  FSettle.setSingleShot(true);
  FSettle.setInterval(kSettle);
  connect(&FSettle, &QTimer::timeout, this, [this] { FChanged(); });
  const auto changedNow = [this] { FSettle.start(); };
  for (QScreen* screen : QGuiApplication::screens()) Watch(screen);
  // A screen added later is watched as well, so its own geometry changes restart the timer too.
  connect(qApp, &QGuiApplication::screenAdded, this, [this, changedNow](QScreen* screen) {
    Watch(screen);
    changedNow();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, changedNow);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, changedNow);
}

void TMonitorWatch::Watch(QScreen* screen) {
  // The connection ends with the screen.
  connect(screen, &QScreen::geometryChanged, this, [this] { FSettle.start(); });
}

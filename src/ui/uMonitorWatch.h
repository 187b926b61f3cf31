#pragma once
// Watches the monitors: a resolution change, a monitor added or removed, the primary monitor
// changing. A projector that switches modes reports several changes in a row, so the owner is
// told once, a moment after the last.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QScreen;

class TMonitorWatch final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kSettle{300};

  explicit TMonitorWatch(std::function<void()> changed, QObject* parent = nullptr);

 private:
  void Watch(QScreen* screen);

  std::function<void()> FChanged;
  QTimer FSettle;
};

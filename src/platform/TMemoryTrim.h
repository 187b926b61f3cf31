#pragma once
// Gives the C heap's free pages back to the system now and then. Video playback and page loads
// run on many short-lived threads; glibc keeps what they free in per-thread arenas, so a terminal
// that switches tasks all day holds on to a hundred MB and more of freed memory that only an
// explicit trim returns.

#include <QObject>
#include <QTimer>

#include <chrono>

class TMemoryTrim final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kInterval{60'000};

  // Trims every `interval` from the thread that constructs it; cheap (milliseconds) next to it.
  explicit TMemoryTrim(std::chrono::milliseconds interval = kInterval, QObject* parent = nullptr);

  // One trim now; true when the C library supports trimming and gave memory back.
  static bool Trim();

 private:
  QTimer FTimer;
};

#pragma once
// Gives the C heap's free pages back to the system now and then. Video playback and page loads
// run on many short-lived threads; glibc keeps what they free in per-thread arenas, so a terminal
// that switches tasks all day holds on to a hundred MB and more of freed memory that only an
// explicit trim returns.
//
// A trim that returns a lot takes long (hundreds of milliseconds for a few hundred MB), so it
// runs on a thread of its own: the GUI thread never waits for it as a whole, at most for one
// arena's lock.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TMemoryTrim final {
 public:
  static constexpr std::chrono::milliseconds kInterval{30'000};

  explicit TMemoryTrim(std::chrono::milliseconds interval = kInterval);
  ~TMemoryTrim();
  TMemoryTrim(const TMemoryTrim&) = delete;
  TMemoryTrim& operator=(const TMemoryTrim&) = delete;

  // One trim now; true when the C library supports trimming and gave memory back.
  static bool Trim();

  // Trims done by the thread so far.
  int Trims() const;

 private:
  void Run(std::chrono::milliseconds interval);

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  int FTrims = 0;
  std::thread FThread;
};

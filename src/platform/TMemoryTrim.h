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
#include <cstddef>
#include <mutex>
#include <thread>

class TMemoryTrim final {
 public:
  static constexpr std::chrono::milliseconds kInterval{30'000};

  explicit TMemoryTrim(std::chrono::milliseconds interval = kInterval);
  ~TMemoryTrim();
  TMemoryTrim(const TMemoryTrim&) = delete;
  TMemoryTrim& operator=(const TMemoryTrim&) = delete;

  // Blocks of this size and more get pages of their own, returned to the system when freed.
  static constexpr std::size_t kLargeBlock = 1024 * 1024;

  // Call once at start, before other threads run. glibc raises its threshold for such pages to
  // the size of the largest mapped block freed so far (up to 32 MB), so after the first video
  // the large buffers of playback come from the arenas, where their holes keep the heap growing
  // by a few hundred kB with each played video. A fixed threshold turns that adjustment off; the
  // price is a page-in for each such block, some percent of a core while a video plays.
  static void KeepLargeBlocksMapped();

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

/*
 * Trims the C heap on a background thread every interval and counts the trims under one mutex. The
 * destructor sets the stop flag under that mutex, wakes the thread and joins it.
 */
#include "platform/TMemoryTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TMemoryTrim::TMemoryTrim(std::chrono::milliseconds interval) : FThread([this, interval] { Run(interval); }) {}

TMemoryTrim::~TMemoryTrim() {
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TMemoryTrim::KeepLargeBlocksMapped() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock));
#endif
}

bool TMemoryTrim::Trim() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  return malloc_trim(0) == 1;
#else
  return false;
#endif
}

int TMemoryTrim::Trims() const {
  const std::lock_guard lock(FMutex);
  return FTrims;
}

void TMemoryTrim::Run(std::chrono::milliseconds interval) {
  std::unique_lock lock(FMutex);
  while (!FWake.wait_for(lock, interval, [this] { return FStop; })) {
    // The lock is dropped during the trim, so neither Trims() nor the destructor waits for a slow
    // trim.
    lock.unlock();
    Trim();
    lock.lock();
    ++FTrims;
  }
}

#include "platform/TMemoryTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TMemoryTrim::TMemoryTrim(std::chrono::milliseconds interval, QObject* parent) : QObject(parent) {
  FTimer.setTimerType(Qt::VeryCoarseTimer);
  connect(&FTimer, &QTimer::timeout, this, [] { Trim(); });
  FTimer.start(interval);
}

bool TMemoryTrim::Trim() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  return malloc_trim(0) == 1;
#else
  return false;
#endif
}

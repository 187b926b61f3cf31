#pragma once
// A process's use of the machine as the kernel counts it (/proc/PID/stat): the CPU time it has
// taken so far and its resident memory. For the IT staff's status query.

#include <QtGlobal>

#include <optional>

struct TProcessStats {
  double CpuSeconds = 0;  // user and system time since the process started
  qint64 RssBytes = 0;
};

// Nothing when the process is gone or its entry cannot be read.
std::optional<TProcessStats> ReadProcessStats(qint64 pid);

// The same, read from the text of a stat entry.
std::optional<TProcessStats> ParseProcessStat(const QByteArray& stat, long ticksPerSecond, long pageBytes);

#include "platform/uProcessStats.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

std::optional<TProcessStats> ParseProcessStat(const QByteArray& stat, long ticksPerSecond, long pageBytes) {
  // The command name, in parentheses, may hold spaces and parentheses itself: the fields start
  // after the last closing one. The first of them is the state (field 3).
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0 || ticksPerSecond <= 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
  // utime and stime are fields 14 and 15, rss field 24.
  constexpr qsizetype kUtime = 14 - 3, kStime = 15 - 3, kRss = 24 - 3;
  if (fields.size() <= kRss) return std::nullopt;
  bool okUser = false, okSystem = false, okRss = false;
  const qulonglong user = fields[kUtime].toULongLong(&okUser);
  const qulonglong system = fields[kStime].toULongLong(&okSystem);
  const qlonglong rss = fields[kRss].toLongLong(&okRss);
  if (!okUser || !okSystem || !okRss) return std::nullopt;
  return TProcessStats{static_cast<double>(user + system) / static_cast<double>(ticksPerSecond), rss * pageBytes};
}

std::optional<TProcessStats> ReadProcessStats(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ParseProcessStat(file.readAll(), ::sysconf(_SC_CLK_TCK), ::sysconf(_SC_PAGESIZE));
}

/*
 * Delay runs a local event loop until a precise single-shot timer quits it; FormatMs splits a
 * clamped millisecond count into units and substitutes them into the pattern.
 */
#include "frames/uUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// Pads only values below 10, so larger values keep all their digits, e.g. 345 milliseconds stays
// "345" and 7 becomes "07".
QString TwoDigits(qint64 n) { return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n); }

}  // namespace

void Delay(std::int32_t ms) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The wait counts from the call, also while what was posted before it is served (even a zero
  // wait serves that).
  deadline.start(std::max<std::int32_t>(ms, 0));
  QCoreApplication::sendPostedEvents();
  loop.exec();
}

QString FormatMs(std::int64_t ms, const QString& pattern) {
  const qint64 value = std::max<std::int64_t>(ms, 0);
  // For example, 90061001 ms gives 1 day, 1 hour, 1 minute, 1 second and 1 millisecond.
  const qint64 days = value / 86400000;
  const qint64 hours = value / 3600000 % 24;
  const qint64 minutes = value / 60000 % 60;
  const qint64 seconds = value / 1000 % 60;
  const qint64 millis = value % 1000;
  QString text = pattern;
  text.replace(QStringLiteral("dd"), TwoDigits(days), Qt::CaseInsensitive);
  text.replace(QStringLiteral("hh"), TwoDigits(hours), Qt::CaseInsensitive);
  text.replace(QStringLiteral("mm"), TwoDigits(minutes), Qt::CaseInsensitive);
  text.replace(QStringLiteral("ss"), TwoDigits(seconds), Qt::CaseInsensitive);
  // Replaced last, after "mm" and "ss" have already become digits.
  text.replace(QStringLiteral("ms"), TwoDigits(millis), Qt::CaseInsensitive);
  return text;
}

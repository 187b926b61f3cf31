#pragma once
// Small utilities of the frames and windows: waiting while serving events, and time texts.

#include <QString>

#include <cstdint>

// Serves events for ms milliseconds, then returns; handlers of timers, sockets and posted
// events run inside. Waits for events rather than spinning, and returns early when the
// application is told to quit.
void Delay(std::int32_t ms);

// Fills "dd", "hh", "mm", "ss" and "ms" (any letter case, in that order) of the pattern with the
// days, hours (mod 24), minutes, seconds and milliseconds of the value, at least two digits each.
// A negative value counts as 0.
QString FormatMs(std::int64_t ms, const QString& pattern);

#pragma once
// The debug window's log, kept as lines.

#include "core/uDebugLog.h"

#include <QStringList>

class TFakeDebugLog final : public IDebugLog {
 public:
  void AddLog(const QString& text) override { Lines << text; }
  QStringList Lines;
};

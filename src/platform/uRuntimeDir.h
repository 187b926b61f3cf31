#pragma once
// The user's runtime folder (XDG_RUNTIME_DIR), or the temporary folder where there is none: where
// the terminal keeps what belongs to one login session of its user (the single-instance lock,
// the local message endpoint), so that both follow the same session.

#include <QDir>
#include <QStandardPaths>
#include <QString>

inline QString RuntimeDirectory() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

#pragma once
// The executable's version: the file version text the build embeds in it, the short form the
// main window shows, and whether an offered update is a version not offered before.

#include <QString>

// The file version text that the build embeds in an executable ("2.6.0.41"), or "" for a file
// that has none or cannot be read.
QString ReadFileVersionText(const QString& path);

// "2.53" for a file version "1.2.53.3": its second and third parts; "" with fewer than three.
QString VersionTextOf(const QString& fileVersion);

// Whether an update offer names another version than the one last handed to the updater (kept
// in the settings), so that the same offer is handed over only once.
bool IsNewVersion(const QString& offered, const QString& lastHandedOver);

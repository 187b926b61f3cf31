/*
 * Decides whether the system can play sound. It checks, in order, a PulseAudio server variable,
 * the PulseAudio socket under the runtime directory, the ALSA config files, and finally the
 * kernel's card list.
 */
#include "platform/uAudioOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>

TAudioPlaces SystemAudioPlaces() {
  TAudioPlaces places;
  places.Cards = QStringLiteral("/proc/asound/cards");
  places.Configs = {QStringLiteral("/etc/asound.conf"), QDir::homePath() + QStringLiteral("/.asoundrc")};
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR the socket path stays empty, and HasAudioOutput skips that check.
  if (!runtime.isEmpty()) places.PulseSocket = runtime + QStringLiteral("/pulse/native");
  places.PulseServer = qEnvironmentVariable("PULSE_SERVER");
  return places;
}

bool HasAudioOutput(const TAudioPlaces& places) {
  if (!places.PulseServer.isEmpty()) return true;
  if (!places.PulseSocket.isEmpty() && QFileInfo::exists(places.PulseSocket)) return true;
  for (const QString& config : places.Configs)
    if (QFileInfo(config).isFile()) return true;
  // Each card is a numbered line; without any the kernel writes "--- no soundcards ---".
  QFile cards(places.Cards);
  if (!cards.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : cards.readAll().split('\n'))
    if (!line.trimmed().isEmpty() && std::isdigit(static_cast<unsigned char>(line.trimmed().front()))) return true;
  return false;
}

#pragma once
// Whether this machine has anywhere to send sound: an ALSA card, an ALSA configuration of its own
// (which may route to a sound server), or a PulseAudio (or PipeWire) server. A player without
// one fails to open its audio output again for every decoded audio block and says so on stderr
// each time, ten times a second, into the service manager's journal.

#include <QString>
#include <QStringList>

struct TAudioPlaces {
  QString Cards;        // the kernel's list of sound cards
  QStringList Configs;  // ALSA configuration files beyond the built-in one
  QString PulseSocket;  // the session's sound server socket
  QString PulseServer;  // a sound server named in the environment
};

// The places of this machine and session.
TAudioPlaces SystemAudioPlaces();

bool HasAudioOutput(const TAudioPlaces& places = SystemAudioPlaces());

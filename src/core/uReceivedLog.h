#pragma once
// What the log says of a received message body. The platform sends its schedule again with every
// heartbeat reply; written in full each time, a large schedule fills the disk (a 25 KB weekly
// schedule is some 140 MB a day). So a body is written in full when it differs from the last one
// of its key, and a repeat is one short line: its key, its size and how often it has repeated.

#include <QHash>
#include <QString>

#include <cstddef>

class TReceivedLog {
 public:
  // The text to log for this body.
  QString Entry(const QString& body);
  // A short line that points back to the last body Entry was given, for what is logged after it
  // (the schedule's summary), so that a new body is written in full only once.
  QString Mention() const;

 private:
  struct TLast {
    QString Body;
    std::size_t Hash = 0;
    qsizetype Bytes = 0;  // UTF-8, as the platform sent it
    int Repeats = 0;
  };
  QHash<QString, TLast> FLast;             // by the body's key
  QHash<std::size_t, QString> FKeyOfHash;  // a logged body's hash: a repeat needs no parsing
  QString FLastKey;
  qsizetype FLastBytes = 0;
};

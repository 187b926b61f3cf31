#pragma once
// Answers the IT staff's queries through the local endpoint: "status", the terminal's state as
// one JSON object, and "screenshot", what its screen shows as PNG.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class TDM;
class TVireoWindowFactory;

class TStatusQuery {
 public:
  TStatusQuery(TDM& dm, const TVireoWindowFactory& windows, QString version);

  // The members of the answer; nothing for a query it does not know.
  std::optional<QJsonObject> Answer(const QString& query) const;
  QJsonObject Status() const;

 private:
  TDM& FDM;
  const TVireoWindowFactory& FWindows;
  QString FVersion;
  QDateTime FStartedAt = QDateTime::currentDateTime();
};

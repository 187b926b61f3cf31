/*
 * Carries the connection settings between a TIniParams and the five shared widgets. Fill writes
 * the settings into the widgets, ServerError checks the address and port texts, and Store reads
 * the widgets back into the settings.
 */
#include "ui/uConnectionFields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>

namespace {

// Decimal digits only: no sign, blank or hex prefix in an address or a port.
bool ReadWhole(const QString& text, qint64 max, qint64* value) {
  // A limit of ten digits keeps the value below 10^10, well within qint64, so the loop cannot
  // overflow before the max check.
  if (text.isEmpty() || text.size() > 10) return false;
  qint64 n = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c.unicode() - u'0');
  }
  if (n > max) return false;
  *value = n;
  return true;
}

}  // namespace

bool IsIPv4Text(const QString& text) {
  if (text.isEmpty()) return false;
  QStringList parts = text.split(u'.');
  // A trailing dot makes split yield an empty last part, and one such part is dropped. "10.0.0.1."
  // gives four parts, while "10.0.0.1.." still has five and fails.
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
  if (parts.size() != 4) return false;
  qint64 value = 0;
  for (const QString& part : parts)
    if (!ReadWhole(part, 255, &value)) return false;
  return true;
}

bool IsPortText(const QString& text) {
  qint64 value = 0;
  // ReadWhole accepts zero, so port 0 is refused here.
  return ReadWhole(text, 65534, &value) && value >= 1;
}

void TConnectionFields::Fill(const TIniParams& params) const {
  Host->setText(params.SvrHost);
  Port->setText(QString::number(params.SvrPort));
  User->setText(params.SvrUser);
  Password->setText(params.SvrPassword);
  AutoHide->setChecked(params.AutoHide);
}

QString TConnectionFields::ServerError() const {
  if (!IsIPv4Text(Host->text())) return QStringLiteral("IP填写错误！");
  if (!IsPortText(Port->text())) return QStringLiteral("端口填写错误！");
  return {};
}

void TConnectionFields::Store(TIniParams& params) const {
  params.SvrHost = Host->text().trimmed();
  // toInt yields 0 for text that is not a number.
  params.SvrPort = Port->text().trimmed().toInt();
  params.SvrUser = User->text().trimmed();
  params.SvrPassword = Password->text().trimmed();
  params.AutoHide = AutoHide->isChecked();
}

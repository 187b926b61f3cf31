/*
 * Reads the version text that the build embeds in a named section of an ELF executable, using
 * libelf. It also derives the short version the window shows, and compares update offers by plain
 * string inequality.
 */
#include "platform/uFileVersion.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>

namespace {

// Where the build puts the version text; see cmake/VersionStamp.cpp.in.
constexpr const char* kVersionSection = ".vireo.fileversion";
constexpr qsizetype kMaxVersionChars = 255;

// Closes what it opened, however the read ends.
struct TElfFile {
  int Fd = -1;
  Elf* Handle = nullptr;
  ~TElfFile() {
    if (Handle) elf_end(Handle);
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

QString ReadFileVersionText(const QString& path) {
  // libelf must be told the ELF version before any other call; if it refuses, the result is empty.
  if (elf_version(EV_CURRENT) == EV_NONE) return {};
  TElfFile file;
  file.Fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (file.Fd < 0) return {};
  file.Handle = elf_begin(file.Fd, ELF_C_READ, nullptr);
  // An archive or any other non-ELF file yields empty.
  if (!file.Handle || elf_kind(file.Handle) != ELF_K_ELF) return {};
  size_t namesIndex = 0;
  // namesIndex locates the string table that elf_strptr reads section names from.
  if (elf_getshdrstrndx(file.Handle, &namesIndex) != 0) return {};

  for (Elf_Scn* section = elf_nextscn(file.Handle, nullptr); section; section = elf_nextscn(file.Handle, section)) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header)) return {};
    const char* name = elf_strptr(file.Handle, namesIndex, header.sh_name);
    if (!name || std::strcmp(name, kVersionSection) != 0) continue;
    const Elf_Data* data = elf_getdata(section, nullptr);
    if (!data || !data->d_buf) return {};
    const auto* bytes = static_cast<const char*>(data->d_buf);
    // The text ends at the first NUL or at the section's end, so a section without a terminator is
    // still bounded.
    const size_t length = strnlen(bytes, data->d_size);
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length)).left(kMaxVersionChars);
  }
  return {};
}

QString VersionTextOf(const QString& fileVersion) {
  const QStringList parts = fileVersion.split(QLatin1Char('.'));
  if (parts.size() <= 2) return {};
  return parts[1] + QLatin1Char('.') + parts[2];
}

bool IsNewVersion(const QString& offered, const QString& lastHandedOver) { return offered != lastHandedOver; }

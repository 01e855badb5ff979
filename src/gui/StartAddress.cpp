#include "StartAddress.h"

#include <QFileInfo>
#include <QUrl>

#include "discovery/PlaylistFile.h"

StartAddress StartAddressOf(const QString& argument) {
  const QString text = argument.trimmed();
  if (text.isEmpty()) return {};
  QString file;
  const QUrl url(text);
  if (url.isLocalFile())
    file = url.toLocalFile();
  else if (!text.contains("://") && QFileInfo::exists(text) && !QFileInfo(text).isDir())
    file = text;
  if (file.isEmpty()) return {text, {}};
  const PlaylistFileAddress found = FirstAddressOfPlaylistFile(QFile::encodeName(file).toStdString());
  if (!found.address) return {{}, QString::fromStdString(found.problem)};
  return {QString::fromStdString(*found.address), {}};
}

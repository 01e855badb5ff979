#include "text/FileNames.h"

#include <algorithm>

#include "text/TextUtil.h"

std::string SanitizeFileName(std::string_view name) {
  std::string result(name);
  for (char forbidden : ForbiddenFileNameChars) std::replace(result.begin(), result.end(), forbidden, '_');
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '/';
  path += name;
  return path;
}

std::string ExtractFileExt(std::string_view name) {
  size_t dot = name.find_last_of("./");
  if (dot == std::string_view::npos || name[dot] != '.') return std::string();
  return std::string(name.substr(dot));
}

std::string FirstFileNameFor(std::string_view stamp, std::string_view streamName,
                             std::string_view extension) {
  size_t fixed = stamp.size() + 3 + 1 + extension.size();
  std::string station = CutUtf8(streamName, kFileNameBudget > fixed ? kFileNameBudget - fixed : 0);
  std::string name(stamp);
  name.append(" - ").append(station).append(".").append(extension);
  return SanitizeFileName(name);
}

std::string SongFileNameFor(std::string_view title, std::string_view extension) {
  size_t fixed = kSongFileSuffix.size() + extension.size();
  std::string name = CutUtf8(SanitizeFileName(title), kFileNameBudget - fixed);
  name.append(kSongFileSuffix).append(extension);
  return name;
}

std::string NumberedFileName(int number, std::string_view name) {
  return "(" + std::to_string(number) + ") " + std::string(name);
}

std::string NumberedFilePath(int number, std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return NumberedFileName(number, path);
  return JoinPath(path.substr(0, slash), NumberedFileName(number, path.substr(slash + 1)));
}

std::string FolderNameFromStream(std::string_view streamName) {
  std::string name = CutUtf8(SanitizeFileName(streamName), kFileNameBudget);
  // "." and ".." would name the save folder or its parent.
  if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
    name.assign(name.size(), '_');
  return name;
}

std::string CueFileNameFor(std::string_view fileName) {
  return ReplaceAll(fileName, ExtractFileExt(fileName), "") + ".cue";
}

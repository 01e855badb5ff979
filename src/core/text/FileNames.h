#pragma once
// The names of a recording's files and folders, and paths built from them.
// The engine names the files; the documents and tags read the same names.

#include <array>
#include <string>
#include <string_view>

// The characters that file names may not hold, each replaced by "_". The NUL
// byte is among them: it would cut a path short.
inline constexpr std::array<char, 16> ForbiddenFileNameChars = {
    '*', ',', '?', ':', '\\', '/', '%', '!', '+', '<', '>', ';', '\'', '"', '&', '\0'};

std::string SanitizeFileName(std::string_view name);

inline constexpr std::string_view kSongFileSuffix = " [Airwavebottler].";
// File names are kept this short so that a number in front ("(1000) ") and
// the documents' longer extensions still fit the file system's 255 bytes.
inline constexpr size_t kFileNameBudget = 240;

std::string JoinPath(std::string_view folder, std::string_view name);
// The extension of a file name with its dot, or empty.
std::string ExtractFileExt(std::string_view name);

std::string FirstFileNameFor(std::string_view stamp, std::string_view streamName,
                             std::string_view extension);
std::string SongFileNameFor(std::string_view title, std::string_view extension);
// A name taken already, with its number in front: "(2) name"; numbers run
// from 1 to kMaxFileNumber.
std::string NumberedFileName(int number, std::string_view name);
inline constexpr int kMaxFileNumber = 1000;
// The same for the file name of a path: "folder/(2) name".
std::string NumberedFilePath(int number, std::string_view path);
std::string FolderNameFromStream(std::string_view streamName);
// The CUE file that belongs to an audio file name.
std::string CueFileNameFor(std::string_view fileName);

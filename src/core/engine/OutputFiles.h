#pragma once
// Where the audio of a recording goes: file and folder names, creating the
// output file (numbered when its name is taken) and appending blocks to it.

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
std::string FolderNameFromStream(std::string_view streamName);
// The CUE file that belongs to an audio file name.
std::string CueFileNameFor(std::string_view fileName);

// The save folder, or the save folder and the recording's folder.
std::string SaveFolder();
std::string RecordingFolder();

bool CreateOutputFile(const std::string& name);
bool AppendToOutputFile(std::string_view block);
// Closes the file that AppendToOutputFile keeps open (the worker, when a song
// or the recording ends).
void CloseOutputFile();
bool IsEmptyFile(const std::string& path);
// The file that AppendToOutputFile writes to now.
std::string CurrentOutputPath();

#pragma once
// Where the audio of a recording goes: creating the first file and the song
// files (numbered when a name is taken, never through a link), appending
// blocks to them, and removing only files that the recording created.

#include <functional>
#include <string>
#include <string_view>

#include "text/FileNames.h"

// The save folder, or the save folder and the recording's folder.
std::string SaveFolder();
std::string RecordingFolder();

// Starts the recording's set of files created here (a new recording).
void BeginRecordingFiles();
// Creates the recording's first file under `name`, or under "(n) name" when
// that is taken; FileName (and, outside a recording folder of its own,
// FirstFileName) becomes the name taken. With the recording's own folder the
// audio goes to the save folder until the first title while an empty
// namesake waits in the folder, so the name must be free in both places.
// On failure sets StopReason to the failure's message and returns false.
bool CreateFirstOutputFile(const std::string& name);
// The same for a song's file: `name`, or "(n) name" when it is taken, in the
// folder the songs go to; FileName becomes the name taken.
bool CreateOutputFile(const std::string& name);
// Gives the first file, while it is still empty, the name `name` instead: an
// Ogg stream whose codec wants another extension than its content type
// said. The empty files made under the old name are removed; on failure
// StopReason holds the failure's message.
bool RenameEmptyFirstOutputFile(const std::string& name);

bool AppendToOutputFile(std::string_view block);
// Closes the file that AppendToOutputFile keeps open (the worker, when a song
// or the recording ends).
void CloseOutputFile();
bool IsEmptyFile(const std::string& path);
// The file that AppendToOutputFile writes to now.
std::string CurrentOutputPath();

// Deletes the file when the running recording created it, and nothing else:
// not a file of an earlier recording that has the same name, nor a link.
// Failures are ignored.
void RemoveIfCreatedHere(const std::string& path);
// Runs `rewrite`, which puts a new file in the place of the one at `path`
// (as the ID3v2 tag does); the new one counts as created here when the old
// one did.
void RewriteCreatedFile(const std::string& path, const std::function<void()>& rewrite);
// Deletes every file that the running recording created and that is still
// empty (a recording that ended before its first block, a song file whose
// first block could not be written).
void RemoveEmptyFilesCreatedHere();

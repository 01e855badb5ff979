#pragma once
// The song list of the recording just ended; failures go to the console line.

void CreateHTMLSongList();
void CreateTextSongList();

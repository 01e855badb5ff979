#pragma once
// The playlist of the recording just ended; failures go to the console line.

void CreatePLSPlaylist();
void CreateM3UPlaylist();

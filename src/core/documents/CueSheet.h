#pragma once
// The CUE sheet of a single-file recording, rewritten from the song list.
// True without writing when CUE sheets are off; on failure sets StopReason.

bool WriteCueSheet();

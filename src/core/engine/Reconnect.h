#pragma once
// Recording again after the network has ended a recording (the Reconnect
// option): the pause before each try, the number of tries, and the console
// text of the pause.

#include <chrono>
#include <string>
#include <string_view>

// Tries in a row that bring no audio, after which the recording ends with
// the last try's reason. A try that brings a whole block starts the count again.
inline constexpr int kMaxReconnectTries = 10;

// The pause before try `tryNumber` (from 1): 2 s, doubled with each try, at
// most 60 s.
std::chrono::milliseconds ReconnectDelay(int tryNumber);
// Makes the first pause `firstMs` long (the others keep their proportion to
// it); tests shorten it. 2000 by default.
void SetReconnectDelayForTesting(int firstMs);

// `pattern` (Lang.Reconnecting) with every "{s}" replaced by the whole
// seconds of `delay`, rounded up, and every "{n}" by `tryNumber`.
std::string ReconnectingText(std::string_view pattern, std::chrono::milliseconds delay, int tryNumber);

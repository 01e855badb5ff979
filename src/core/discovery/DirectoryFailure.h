#pragma once
// Why a request to the station directory gave no result. A front end shows
// the English reason that comes with it, or a text of its own for the kind.

enum class DirectoryFailure {
  None,
  Cancelled,    // the request was cancelled; nothing is shown
  Unreachable,  // no connection, a refused certificate, a time-out, a broken answer
  ServerError,  // a status of 500 and above
  HttpStatus,   // another status that is no success (404 ...)
  Redirects,    // too many redirects, or one that is not followed
  TooLarge,     // the answer passed the size limit
  NotJson,      // a web page, broken JSON, broken UTF-8 or nothing at all
  TooDeep,      // JSON nested deeper than the limit
  WrongShape,   // JSON, but not what was asked for
  NotFound,     // no station has the id that was asked for
  BadSetting,   // the configured directory server is no HOST[:PORT]
};

// The failures after which the next directory server is asked.
inline bool TryNextServer(DirectoryFailure failure) {
  return failure == DirectoryFailure::Unreachable || failure == DirectoryFailure::ServerError;
}

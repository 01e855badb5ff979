#pragma once
// What `airwavebottler ARGUMENT` puts into the address box. A desktop hands
// the program a web address or a file (its menu entry takes %u): a stream or
// playlist address goes into the box as it is given; a playlist file on this
// machine (a path, or a file:// URL) gives the first stream address that it
// names, read as a playlist from a server is (the box then holds that
// stream, ready to be recorded).

#include <QString>

struct StartAddress {
  QString address;  // for the address box; empty: none
  QString problem;  // why a file gave none
};

StartAddress StartAddressOf(const QString& argument);

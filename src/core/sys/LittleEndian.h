#pragma once
// Little-endian integers in byte strings, as Ogg pages and the Vorbis and
// Opus headers store them.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// The caller checks that `bytes` holds sizeof(T) bytes from `at` on.
template <typename T>
T ReadLittleEndian(std::string_view bytes, size_t at) {
  std::make_unsigned_t<T> value = 0;
  for (size_t i = sizeof(T); i-- > 0;)
    value = static_cast<std::make_unsigned_t<T>>((value << 8) | static_cast<uint8_t>(bytes[at + i]));
  return static_cast<T>(value);
}

template <typename T>
void AppendLittleEndian(std::string& bytes, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

template <typename T>
void WriteLittleEndian(char* bytes, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

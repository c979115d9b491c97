#pragma once
// Byte readers for instrument replies. Every reader checks its position
// against the buffer and yields 0 (or an empty text) for bytes it does not
// have, so a short reply can never be read from memory beyond it.

#include "GlobalDefinitions.h"

#include <optional>
#include <span>
#include <string>

using TByteView = std::span<const Byte>;

// The bytes from Buffer[Index] up to the first zero byte, at most MaxLen,
// as UTF-8 text. Invalid UTF-8 gives nullopt.
std::optional<std::string> TryBytesToString(TByteView Buffer, int Index, int MaxLen);
// The same; invalid UTF-8 gives an empty text.
std::string BytesToString(TByteView Buffer, int Index, int MaxLen);

// Mode 1: little-endian, else big-endian.
Word GetWordValue(TByteView Buffer, int Pos, Byte Mode);
std::uint32_t GetLongValue(TByteView Buffer, int Pos, Byte Mode);
// Four bytes at Pos as a big-endian IEEE single.
float GetSingleValue(TByteView Buffer, Word Pos);

#pragma once

namespace ndr {

// Programs see these numbers, so they never change.
enum class Error {
  ArraySize = 1,
  BadSwitch = 2,
  BadOffset = 3,
  Truncated = 4,
  Charset = 5,
  Length = 6,
  Terminator = 7,
  NullPointer = 8,
  Range = 9,
  NoRoom = 10,
  Budget = 11,
  Alloc = 12,
  UnreadBytes = 18,
};

constexpr const char* ndr_map_error2string(Error code) {
  switch (code) {
    case Error::ArraySize: return "Array and its count disagree";
    case Error::BadSwitch: return "Bad switch: the level does not select the union's arm";
    case Error::BadOffset: return "Offset outside the buffer";
    case Error::Truncated: return "Data ends too early";
    case Error::Charset: return "Text is not valid UTF-8";
    case Error::Length: return "Impossible length";
    case Error::Terminator: return "Text without a terminator";
    case Error::NullPointer: return "Mandatory value is missing";
    case Error::Range: return "Number out of range";
    case Error::NoRoom: return "Value does not fit the room it has";
    case Error::Budget: return "Message expands out of proportion to its size";
    case Error::Alloc: return "Out of memory";
    case Error::UnreadBytes: return "Not all bytes consumed";
  }
  return "Unknown error";
}

inline void require(bool condition, Error code) {
  if (!condition) [[unlikely]]
    throw code;
}

}  // namespace ndr

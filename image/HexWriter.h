// Writing memory images into an Intel HEX file that loadHexFile reads back unchanged.
#pragma once
#include "model/Family.h"
#include "model/MemoryImage.h"

// Writes every present cell of images into fileName, in the loader's region order:
// - 14-bit families (INHX8M): program, configuration area, EEPROM; word w at byte address
//   2w, low byte first;
// - PIC18 (INHX32): program (by address), ID, configuration, EEPROM bytes, with type 04
//   records for the upper address.
// Records of at most 16 data bytes that never cross a multiple of 16, upper-case digits,
// CR LF line ends, an end record. The file is written under a temporary name in the same
// directory and renamed over fileName when complete, so fileName is either replaced whole
// or left as it was. A failure prints one line with the file name and the system's reason,
// leaves no temporary file and returns false. A symbolic link is written through to its
// target; a FIFO, device or socket there is refused with one line.
bool writeHexFile(const char* fileName, Core core, const MemoryImages& images);

// The LZSS decoder of the base archive reader: a 4096-byte ring, 12-bit match positions,
// matches of 3 to 18 bytes, a flag byte before every eight items (bit set = literal).
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `source_length` bytes of LZSS data into `destination`, writing at most
// `destination_size` bytes. The ring starts cleared at every call, so the output never
// depends on an earlier call. Returns the number of bytes written.
size_t DecodeLzss(uint8_t* destination, size_t destination_size, const uint8_t* source,
                  size_t source_length);

// Flat records (MS-RPRN 2.2.2): fixed parts from the front of a buffer, the data that their offsets
// name from its end. They are little-endian with 32-bit offsets in every transfer syntax.
#pragma once

#include "runtime/ndr/budget.h"
#include "runtime/ndr/text.h"

namespace ndr {

// One record in a buffer of the caller's choosing, or in the smallest that holds it.
void write_flat_record(const Type& type, const void* record, std::span<uint8_t> zeroed);
void append_flat_record(const Type& type, const void* record, Buffer& out);
// Returns how far into the buffer the record and its data reach.
size_t read_flat_record(Budget& budget, const Type& type, Bytes buffer, void* record);

// The answer to a query: the list or the single union in the member `info`.
void write_query(const Member& info, const uint8_t* owner, std::span<uint8_t> zeroed);
void read_query(Budget& budget, const Member& info, uint8_t* owner, Bytes buffer);

// For a record whose only member is a text, sent with its terminator and nothing else.
extern const Opaque bare_text;

}  // namespace ndr

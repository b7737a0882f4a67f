// Encoding, decoding and printing of whole records and messages. Every failure is a thrown Error;
// only printing reports a lack of memory as std::bad_alloc.
#pragma once

#include "runtime/ndr/misc.h"
#include "runtime/ndr/stream.h"

namespace ndr {

// An operation is described like a record, with a member for each parameter.
using ndr_interface_call = Type;

struct Interface {
  const char* name;  // what messages call its connections
  ndr_syntax_id syntax_id;
  std::span<const ndr_interface_call* const> calls;  // by opnum; null where there is none
};

// The start of a request's blob, which stays where the caller has it: copying a large one first
// would take half as long again as sending it. The record holds only the rest.
struct Loan {
  const Member* member = nullptr;
  Bytes bytes;    // a multiple of 8, so that leaving them out changes no padding
  size_t at = 0;  // where in the encoded message they belong; the encoder fills this in
};

void ndr_push_struct_blob(Buffer& out, const Type& type, const void* record);
// Returns the bytes consumed.
size_t ndr_pull_struct_blob(Bytes in, const Type& type, void* record);
void ndr_print_struct_string(Buffer& out, const Type& type, const void* record);

void ndr_push_function_blob(Buffer& out,
                            const Type& call,
                            Half half,
                            Syntax syntax,
                            const void* record,
                            Loan* loan = nullptr);
size_t ndr_pull_function_blob(Bytes in, const Type& call, Half half, Syntax syntax, void* record);
void ndr_print_function_string(Buffer& out, const Type& call, Half half, const void* record);

// For a caller that wants all of `in` to be the `type` (or the `half` of an operation) just
// decoded.
void require_all_consumed(Bytes in, size_t consumed, const Type& type, Half half = Half::None);

}  // namespace ndr

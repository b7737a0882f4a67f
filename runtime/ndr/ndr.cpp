#include "runtime/ndr/ndr.h"

#include <new>

#include "runtime/ndr/decoder.h"
#include "runtime/ndr/encoder.h"
#include "runtime/ndr/flat.h"

namespace ndr {
namespace {

template <class Work>
auto reporting_memory(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw Error::Alloc;
  }
}

}  // namespace

using trail::Doing;

void ndr_push_struct_blob(Buffer& out, const Type& type, const void* record) {
  reporting_memory([&] {
    walking({Doing::Encoding, type, Half::None, record}, [&] {
      if (type.opaque)
        return type.opaque->write(record, Writer(out).zeroed(type.opaque->size(record)));
      if (type.layout == Layout::Flat) return append_flat_record(type, record, out);
      Encoder(out).whole_record(type, static_cast<const uint8_t*>(record));
    });
  });
}

size_t ndr_pull_struct_blob(Bytes in, const Type& type, void* record) {
  return reporting_memory([&] {
    Decoder decoder(in, {});
    return walking({Doing::Decoding, type, Half::None, record, in, &decoder}, [&] {
      if (type.opaque) return type.opaque->read(decoder.budget, in, record);
      if (type.layout == Layout::Flat) return read_flat_record(decoder.budget, type, in, record);
      decoder.whole_record(type, static_cast<uint8_t*>(record));
      return decoder.position();
    });
  });
}

void ndr_push_function_blob(Buffer& out,
                            const Type& call,
                            Half half,
                            Syntax syntax,
                            const void* record,
                            Loan* loan) {
  reporting_memory([&] {
    walking({Doing::Encoding, call, half, record}, [&] {
      Encoder(out, syntax).message(call, half, static_cast<const uint8_t*>(record), loan);
    });
  });
}

size_t ndr_pull_function_blob(Bytes in, const Type& call, Half half, Syntax syntax, void* record) {
  return reporting_memory([&] {
    Decoder decoder(in, syntax);
    return walking({Doing::Decoding, call, half, record, in, &decoder}, [&] {
      decoder.message(call, half, static_cast<uint8_t*>(record));
      return decoder.position();
    });
  });
}

void require_all_consumed(Bytes in, size_t consumed, const Type& type, Half half) {
  if (consumed == in.size()) [[likely]]
    return;
  const Reader rest(in.subspan(consumed));
  walking({Doing::Decoding, type, half, nullptr, in, &rest}, [] { throw Error::UnreadBytes; });
}

}  // namespace ndr

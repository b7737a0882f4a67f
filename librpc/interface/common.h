// What every area of the interface starts from.
#pragma once

#include "librpc/interface/constants.h"
#include "runtime/ndr/flat.h"
#include "runtime/ndr/security.h"

using ndr::Blob;
using ndr::HRESULT;
using ndr::List;
using ndr::Strings;
using ndr::Text;
using ndr::WERROR;

// A security descriptor, which this interface declares as a type of its own name.
constexpr ndr::Row spoolss_security_descriptor(ndr::Slot<security_descriptor*> slot) {
  return ndr::record(slot).known_as("spoolss_security_descriptor");
}

// The parameters of an operation that fills the caller's buffer with one record, and of one that
// fills it with a list (MS-RPRN 3.1.4.1.9).
template <class Info, ndr::Quirk = ndr::Quirk{}>
struct Query {
  uint32_t in_level;
  Blob in_buffer;
  uint32_t in_offered;
  Info* out_info;
  uint32_t out_needed;
};
template <class Info, ndr::Quirk quirk>
struct ndr::Rows<Query<Info, quirk>> {
  using Self = Query<Info, quirk>;
  static constexpr auto rows =
      join(number(M(in_level)),
           blob(M(in_buffer)).unique(),
           number(M(in_offered)),
           choice(M(out_info), M(in_level)).in_buffer(M(in_offered)).with(quirk),
           number(M(out_needed)).ref());
};

template <class Info, ndr::Quirk = ndr::Quirk{}>
struct Enumeration {
  uint32_t in_level;
  Blob in_buffer;
  uint32_t in_offered;
  uint32_t out_count;
  List<Info> out_info;
  uint32_t out_needed;
};
template <class Info, ndr::Quirk quirk>
struct ndr::Rows<Enumeration<Info, quirk>> {
  using Self = Enumeration<Info, quirk>;
  static constexpr auto rows = join(number(M(in_level)),
                                    blob(M(in_buffer)).unique(),
                                    number(M(in_offered)),
                                    number(M(out_count)).ref().sent_after(M(out_needed)),
                                    list(M(out_info), M(out_count))
                                        .ref_to_unique()
                                        .switched_by(M(in_level))
                                        .in_buffer(M(in_offered))
                                        .with(quirk),
                                    number(M(out_needed)).ref());
};

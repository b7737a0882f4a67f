// The rules by which a described member becomes a Python value, and back. Attributes, arguments,
// results, list items and union arms all go through them.
#pragma once

#include "runtime/ndr/value.h"
#include "runtime/python/pygavroc.h"

namespace py {

// `owner` lies in `block`, which the caller holds.
Ref read_member(const ndr::Member& m, uint8_t* owner, void* block);

// Converts `value` into the member. `label` is what a failed type check calls the value.
void write_member(const ndr::Member& m, uint8_t* owner, PyObject* value, const char* label);

// As write_member, after letting go of a pointer's or a reference's old target.
void assign_member(const ndr::Member& m, uint8_t* owner, PyObject* value);

void require_list(PyObject* value, const char* label);

// The unsigned integer rule, for a member of `size` bytes.
uint64_t to_unsigned(PyObject* value, size_t size);

Ref status_pair(const ndr::Type& type, const uint8_t* slot);
Ref PyString_FromStringOrNULL(ndr::Text text);

Ref pyrpc_import_union(const ndr::Type& type, uint32_t level, ndr::Union& value);
// Returns a new block of one union.
gavroc::Hold pyrpc_export_union(const ndr::Type& type, uint32_t level, PyObject* value);

}  // namespace py

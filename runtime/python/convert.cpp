#include "runtime/python/convert.h"

#include <algorithm>
#include <cstdio>

namespace py {
namespace {

using gavroc::Hold;
using ndr::Form;
using ndr::Kind;
using ndr::Member;
using ndr::pointee;
using ndr::replace;
using ndr::Shape;
using ndr::Type;

const char* type_name(PyObject* value) { return Py_TYPE(value)->tp_name; }

[[noreturn]] void wrong_type(const char* expected,
                             const char* label,
                             PyObject* value,
                             int line = __builtin_LINE()) {
  raise(PyExc_TypeError,
        "%s:%d: Expected type '%s' for '%s' of type '%s'",
        __FILE__,
        line,
        expected,
        label,
        type_name(value));
}

// ---- From C to Python

Ref read_number(const Type& type, const uint8_t* slot) {
  if (type.kind == Kind::Status) return status_pair(type, slot);
  if (type.kind == Kind::Signed) return Ref(PyLong_FromLong(ndr::load<int16_t>(slot)));
  return Ref(PyLong_FromUnsignedLongLong(ndr::visible_number(type, slot)));
}

Ref read_linked_record(const Type& type, const uint8_t* slot) {
  return pointee(slot) ? pygavroc_reference_ex(type, pointee(slot), pointee(slot)) : Ref::none();
}

uint32_t level_of(const Member& m, const uint8_t* owner) {
  return ndr::sibling(m, m.selector, owner);
}

Ref read_list(const Member& m, uint8_t* owner) {
  // Making the list can run a finaliser, which may replace the array or the arm that we read.
  const bool is_fixed = m.shape == Shape::Fixed;
  const Hold array =
      is_fixed ? gavroc::data_blob_gavroc_named({owner + m.offset, m.length * m.type->size})
               : gavroc::_gavroc_reference_loc(pointee(owner + m.offset));
  const size_t count =
      is_fixed ? m.length
               : std::min<size_t>(ndr::sibling(m, m.count, owner), gavroc::count_of(array.get()));
  Ref list(PyList_New(count));

  uint8_t* slot = array.get();
  for (size_t i = 0; i < count; ++i, slot += ndr::item_kind(m).size) {
    Ref item = m.kind == Kind::Union
                   ? pyrpc_import_union(*m.type, level_of(m, owner), ndr::union_at(slot))
               : m.kind != Kind::Record ? read_number(*m.type, slot)
               : m.has(ndr::Shared)     ? read_linked_record(*m.type, slot)
                                        : pygavroc_reference_ex(*m.type, array.get(), slot);
    PyList_SET_ITEM(list.get(), i, item.release());
  }
  return list;
}

// ---- From Python to C

void require_int(PyObject* value) {
  if (!PyLong_Check(value)) raise(PyExc_TypeError, "Expected type %s", PyLong_Type.tp_name);
}

uint64_t to_number(const Type& type, PyObject* value) {
  if (type.kind == Kind::Unsigned) return to_unsigned(value, type.size);
  if (type.kind == Kind::Status) {
    int code;
    check(PyArg_Parse(value, "i", &code));
    return code;
  }
  require_int(value);
  const long long number = PyLong_AsLongLong(value), least = INT16_MIN, most = INT16_MAX;
  check(number != -1 || !PyErr_Occurred());
  if (number < least || number > most) {
    raise(PyExc_OverflowError,
          "Expected type %s within range %lld - %lld, got %lld",
          PyLong_Type.tp_name,
          least,
          most,
          number);
  }
  return number;
}

Hold to_text(PyObject* value) {
  if (PyBytes_Check(value)) return gavroc::gavroc_strdup(PyBytes_AS_STRING(value));
  if (!PyUnicode_Check(value))
    raise(PyExc_TypeError, "Expected string or unicode object, got %s", type_name(value));
  if (PyUnicode_IS_COMPACT_ASCII(value))
    return gavroc::gavroc_strdup(static_cast<const char*>(PyUnicode_DATA(value)));
  return to_text(Ref(PyUnicode_AsEncodedString(value, "utf-8", "ignore")).get());
}

void require_bytes(PyObject* value) {
  if (!PyBytes_Check(value))
    raise(PyExc_TypeError, "Expected bytes object, got %s", type_name(value));
}

Hold to_blob(PyObject* value) {
  require_bytes(value);
  return gavroc::data_blob_gavroc_named(bytes_of(value));
}

Hold to_strings(PyObject* value) {
  const void* block = _pygavroc_get_mem_ctx(value);
  if (!Py_IS_TYPE(value, &GenericObject) ||
      (block && &gavroc::kind_of(block) != &ndr::string_array_kind)) {
    raise(PyExc_TypeError,
          "Expected a string array, as read from a string_array member, got %s",
          Py_IS_TYPE(value, &GenericObject) ? gavroc::kind_of(block).name : type_name(value));
  }
  return gavroc::_gavroc_reference_loc(block);
}

bool is_record(const Type& type, PyObject* value) {
  return PyObject_TypeCheck(value, python_type(type)) && wrapper(value).record == &type;
}

const uint8_t* to_record(const Type& type, PyObject* value, const char* label) {
  if (!is_record(type, value)) wrong_type(python_type(type)->tp_name, label, value);
  return wrapper(value).ptr;
}

// A pointer shares the value's block. A record that lies inside another block has none to share,
// and is copied: a hold on the block around it could close a cycle.
Hold to_linked_record(const Type& type, PyObject* value, const char* label) {
  const uint8_t* record = to_record(type, value, label);
  return shows_whole_block(value) ? gavroc::_gavroc_reference_loc(record)
                                  : ndr::clone_record(type, record);
}

// Moves a finished value into place. What was there goes with the block.
void move_in(uint8_t* slot, Hold block) {
  std::swap_ranges(slot, slot + gavroc::kind_of(block.get()).size, block.get());
}

void write_record_item(const Member& m, uint8_t* zeroed, PyObject* item) {
  if (m.has(ndr::Shared) && item == Py_None) return;
  if (!is_record(*m.type, item)) {
    const int depth = m.form == Form::Embedded ? 0 : m.form == Form::ReferenceToPointer ? 2 : 1;
    char label[96];
    std::snprintf(label, sizeof label, "PyList_GET_ITEM(value, %s_cntr_%d)", m.bare_name(), depth);
    wrong_type(python_type(*m.type)->tp_name, label, item);
  }
  if (m.has(ndr::Shared)) {
    replace(zeroed, to_linked_record(*m.type, item, "value"));
  } else {
    ndr::copy_record(*m.type, zeroed, wrapper(item).ptr);
  }
}

// Converting an item runs no Python code unless it fails, so the list cannot change under us.
void write_list(const Member& m, uint8_t* owner, PyObject* list, const char* label) {
  require_list(list, label);
  const Py_ssize_t count = PyList_GET_SIZE(list);
  uint8_t* slot = owner + m.offset;
  if (m.shape == Shape::List) {
    ndr::clear(m, owner);
    slot = replace(slot, gavroc::_gavroc_array(ndr::item_kind(m), count));
  } else if (count != m.length) {
    raise(PyExc_TypeError,
          "Expected list of type %s, length %zu, got %zd",
          type_name(list),
          size_t{m.length},
          count);
  }
  for (Py_ssize_t i = 0; i < count; ++i, slot += ndr::item_kind(m).size) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (m.kind == Kind::Union) {
      move_in(slot, pyrpc_export_union(*m.type, level_of(m, owner), item));
    } else if (m.kind == Kind::Record) {
      write_record_item(m, slot, item);
    } else {
      ndr::store_number(slot, m.type->size, to_unsigned(item, m.type->size));
    }
  }
}

const Member* usable_arm(const Type& type, uint32_t level) {
  const Member* arm = ndr::find_arm(type, level);
  return arm && !arm->has(ndr::WireOnly) ? arm : nullptr;
}

// Never set, or set to an arm that holds nothing.
bool holds_nothing(const ndr::Union& value) {
  if (ndr::is_unset(value)) return true;
  const Member& held = *value.arm;
  return held.kind == Kind::Nothing || (held.is_nullable() && !pointee(value.value));
}

}  // namespace

Ref read_member(const Member& m, uint8_t* owner, void* block) {
  uint8_t* slot = owner + m.offset;
  if (m.is_block && m.form != Form::Embedded && !pointee(slot)) return Ref::none();
  if (m.shape != Shape::Single) return read_list(m, owner);
  switch (m.kind) {
    case Kind::Nothing: return Ref::none();
    case Kind::Text:
      if (m.type->is_plain || !pointee(slot))
        return PyString_FromStringOrNULL(ndr::load<ndr::Text>(slot));
      return str(ndr::text_at(slot), "ignore");
    case Kind::Strings: return pygavroc_GenericObject_reference_ex(pointee(slot));
    case Kind::Blob:
      return Ref(
          PyBytes_FromStringAndSize(ndr::load<const char*>(slot), gavroc::count_of(pointee(slot))));
    case Kind::Record:
      return m.is_block ? read_linked_record(*m.type, slot)
                        : pygavroc_reference_ex(*m.type, block, slot);
    case Kind::Union: {
      ndr::Union& value = ndr::union_at(m.is_block ? pointee(slot) : slot);
      const uint32_t level = level_of(m, owner);
      if (m.has(ndr::Unfilled) && !usable_arm(*m.type, level) && holds_nothing(value))
        return Ref::none();
      return pyrpc_import_union(*m.type, level, value);
    }
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: break;
  }
  return read_number(*m.type, slot);
}

void write_member(const Member& m, uint8_t* owner, PyObject* value, const char* label) {
  uint8_t* slot = owner + m.offset;
  if (m.is_nullable() && value == Py_None) return ndr::clear(m, owner);
  if (m.shape != Shape::Single) return write_list(m, owner, value, label);
  Hold block;
  switch (m.kind) {
    case Kind::Nothing: return;
    case Kind::Text: block = to_text(value); break;
    case Kind::Strings: block = to_strings(value); break;
    case Kind::Blob: block = to_blob(value); break;
    case Kind::Union: block = pyrpc_export_union(*m.type, level_of(m, owner), value); break;
    case Kind::Record:
      block = m.is_block && m.form != Form::Boxed
                  ? to_linked_record(*m.type, value, label)
                  : ndr::clone_record(*m.type, to_record(*m.type, value, label));
      break;
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: return ndr::store_number(slot, m.type->size, to_number(*m.type, value));
  }
  if (m.is_block) {
    replace(slot, std::move(block));
  } else {
    move_in(slot, std::move(block));
  }
}

void assign_member(const Member& m, uint8_t* owner, PyObject* value) {
  if (m.has(ndr::Kept) && value != Py_None) require_bytes(value);
  if (m.is_nullable()) ndr::clear(m, owner);
  if (m.form == Form::Reference) ndr::reset_reference(m, owner);
  write_member(m, owner, value, "value");
}

void require_list(PyObject* value, const char* label) {
  if (!PyList_Check(value)) wrong_type(PyList_Type.tp_name, label, value);
}

uint64_t to_unsigned(PyObject* value, size_t size) {
  require_int(value);
  const unsigned long long number = PyLong_AsUnsignedLongLong(value),
                           most = ~0ull >> (64 - 8 * size);
  check(number != ~0ull || !PyErr_Occurred());
  if (number > most) {
    raise(PyExc_OverflowError,
          "Expected type %s within range 0 - %llu, got %llu",
          PyLong_Type.tp_name,
          most,
          number);
  }
  return number;
}

Ref status_pair(const Type& type, const uint8_t* slot) {
  return Ref(Py_BuildValue("(is)", ndr::load<int32_t>(slot), type.to_text(slot).c_str()));
}

Ref PyString_FromStringOrNULL(ndr::Text text) {
  return text ? str(gavroc::text_of(text)) : Ref::none();
}

Ref pyrpc_import_union(const Type& type, uint32_t level, ndr::Union& value) {
  const Member* arm = usable_arm(type, level);
  if (!arm) raise(PyExc_TypeError, "unknown union level");
  if (arm->kind == Kind::Nothing) return Ref::none();
  if (ndr::holds_arm(value, *arm)) return read_member(*arm, value.value, nullptr);

  if (!ndr::is_unset(value)) {
    if (holds_nothing(value)) return Ref::none();
    raise(PyExc_TypeError,
          "union %s was set as '%s', which level %u does not select",
          type.name,
          value.arm->name,
          level);
  }
  if (arm->form != Form::Boxed) return read_member(*arm, ndr::Union{}.value, nullptr);
  // The record must be the union's own, so that what is written through its wrapper is kept.
  ndr::set_arm(value, *arm, gavroc::_gavroc_zero(*arm->type));
  value.lent = true;
  return read_member(*arm, value.value, nullptr);
}

Hold pyrpc_export_union(const Type& type, uint32_t level, PyObject* value) {
  Hold block = gavroc::_gavroc_zero(type);
  const Member* arm = usable_arm(type, level);
  if (!arm) raise(PyExc_TypeError, "invalid union level value");
  ndr::Union& result = ndr::union_at(block.get());
  write_member(*arm, result.value, value, "in");
  result.arm = arm;
  return block;
}

}  // namespace py

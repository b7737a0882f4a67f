// Python objects that show a block, or a record inside one, and keep that block alive.
#pragma once

#include "runtime/ndr/type.h"
#include "runtime/python/python.h"

namespace py {

struct Wrapper {
  PyObject ob_base;
  void* block;  // a hold
  uint8_t* ptr;
  // What `ptr` shows; null in a generic object. The Python class is no proof of that, since a class
  // can have two record types as bases and __class__ can be assigned.
  const ndr::Type* record;
};

extern PyTypeObject BaseObject;
// Shows an exported union or a string array.
extern PyTypeObject GenericObject;

constexpr Py_ssize_t pygavroc_BaseObject_size() { return sizeof(Wrapper); }

inline Wrapper& wrapper(PyObject* object) { return *reinterpret_cast<Wrapper*>(object); }

// Both give null for an object that is no wrapper.
uint8_t* _pygavroc_get_ptr(PyObject* object);
void* _pygavroc_get_mem_ctx(PyObject* object);

// Whether the object shows a block of its own, rather than a record inside another block.
bool shows_whole_block(PyObject* object);

Ref pygavroc_steal(PyTypeObject* type, const ndr::Type* record, gavroc::Hold block);
Ref pygavroc_reference_ex(const ndr::Type& record, void* block, uint8_t* ptr);
Ref pygavroc_GenericObject_reference_ex(void* block);

inline PyTypeObject* python_type(const ndr::Type& described) {
  return static_cast<PyTypeObject*>(*described.binding);
}

}  // namespace py

#include "runtime/python/pygavroc.h"

namespace py {
namespace {

void dealloc(PyObject* self) {
  gavroc::gavroc_unlink(wrapper(self).block);
  Py_TYPE(self)->tp_free(self);
}

PyObject* generic_repr(PyObject* self) {
  const void* block = wrapper(self).block;
  return PyUnicode_FromFormat("<%s over %s>",
                              Py_TYPE(self)->tp_name,
                              block ? gavroc::kind_of(block).name : "nothing");
}

}  // namespace

constinit PyTypeObject BaseObject = [] {
  PyTypeObject type = new_type("gavroc.BaseObject",
                               sizeof(Wrapper),
                               nullptr,
                               "An object that keeps a block of memory alive.");
  type.tp_dealloc = dealloc;
  return type;
}();

constinit PyTypeObject GenericObject = [] {
  PyTypeObject type = new_type("gavroc.GenericObject",
                               sizeof(Wrapper),
                               nullptr,
                               "An exported union or a string array.");
  type.tp_base = &BaseObject;
  type.tp_repr = generic_repr;
  return type;
}();

uint8_t* _pygavroc_get_ptr(PyObject* object) {
  return PyObject_TypeCheck(object, &BaseObject) ? wrapper(object).ptr : nullptr;
}

void* _pygavroc_get_mem_ctx(PyObject* object) {
  return PyObject_TypeCheck(object, &BaseObject) ? wrapper(object).block : nullptr;
}

bool shows_whole_block(PyObject* object) {
  const void* block = _pygavroc_get_mem_ctx(object);
  if (!block || block != wrapper(object).ptr) return false;
  const ndr::Type* record = wrapper(object).record;
  return !record || (&gavroc::kind_of(block) == record && gavroc::count_of(block) == 1);
}

Ref pygavroc_steal(PyTypeObject* type, const ndr::Type* record, gavroc::Hold block) {
  Ref object(type->tp_alloc(type, 0));
  Wrapper& self = wrapper(object.get());
  self.ptr = block.get();
  self.block = block.release();
  self.record = record;
  return object;
}

Ref pygavroc_reference_ex(const ndr::Type& record, void* block, uint8_t* ptr) {
  Ref object = pygavroc_steal(python_type(record), &record, gavroc::_gavroc_reference_loc(block));
  wrapper(object.get()).ptr = ptr;
  return object;
}

Ref pygavroc_GenericObject_reference_ex(void* block) {
  return pygavroc_steal(&GenericObject, nullptr, gavroc::_gavroc_reference_loc(block));
}

}  // namespace py

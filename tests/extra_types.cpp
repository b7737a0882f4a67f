// An interpreter with one more module, `extra_types`, whose types come from descriptions of its
// own: many records from one description, more than the modules have, and a public union.
#include <deque>
#include <string>

#include "runtime/ndr/describe.h"
#include "runtime/python/types.h"

struct Pair {
  uint32_t number;
  uint16_t small;
};
NDR_STRUCT(Pair, Public, number(M(number)), number(M(small)));

NDR_UNION(Choice, Public, arm(1, number(Arm<uint32_t>("one"))), arm(2, text(Arm<Text>("two"))));

namespace {

constexpr int pairs = 1000;

PyModuleDef definition{PyModuleDef_HEAD_INIT,
                       "extra_types",
                       nullptr,
                       -1,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

PyObject* start() {
  return py::guard([] {
    py::Ref module(PyModule_Create(&definition));
    for (PyTypeObject* type : {&py::BaseObject, &py::GenericObject}) py::add_type(module, type);
    py::add_type(module,
                 py::define_type(ndr::Described<Choice>::type,
                                 "extra_types.Choice",
                                 py::Arguments::Refused));
    // Each copy of the description is a record type of its own, as it has an address of its own.
    static std::deque<ndr::Type> copies;
    static std::deque<void*> bindings;
    const py::Ref list(PyList_New(0));
    for (int i = 0; i < pairs; ++i) {
      ndr::Type& copy = copies.emplace_back(ndr::Described<Pair>::type);
      copy.binding = &bindings.emplace_back();
      PyTypeObject* type =
          py::define_type(copy, "extra_types.Pair" + std::to_string(i), py::Arguments::Refused);
      py::check(PyList_Append(list.get(), reinterpret_cast<PyObject*>(type)) == 0);
    }
    py::check(PyModule_AddObjectRef(module.get(), "pairs", list.get()) == 0);
    return module;
  });
}

}  // namespace

int main(int argc, char** argv) {
  PyImport_AppendInittab("extra_types", start);
  return Py_BytesMain(argc, argv);
}

// morvo._morvo: the whole runtime as one shared object. `gavroc` and the modules of `morvo.dcerpc`
// publish its types, and the modules of interfaces link against it.
#include "runtime/ndr/security.h"
#include "runtime/ndr/winreg.h"
#include "runtime/python/convert.h"
#include "runtime/python/pyrpc.h"
#include "runtime/python/types.h"

namespace {

using ndr::Described;

constexpr std::pair<const ndr::Type*, const char*> records[] = {
    {&Described<GUID>::type, "morvo.dcerpc.misc.GUID"},
    {&Described<policy_handle>::type, "morvo.dcerpc.misc.policy_handle"},
    {&Described<ndr_syntax_id>::type, "morvo.dcerpc.misc.ndr_syntax_id"},
    {&Described<security_sid>::type, "morvo.dcerpc.security.sid"},
    {&Described<security_ace>::type, "morvo.dcerpc.security.ace"},
    {&Described<security_acl>::type, "morvo.dcerpc.security.acl"},
    {&Described<security_descriptor>::type, "morvo.dcerpc.security.descriptor"},
    {&Described<sec_desc_buf>::type, "morvo.dcerpc.security.sec_desc_buf"},
};

PyObject* live_blocks(PyObject*, PyObject*) {
  return PyLong_FromSize_t(gavroc::ledger.live_blocks);
}

PyObject* bytes_requested(PyObject*, PyObject*) {
  return PyLong_FromSize_t(gavroc::ledger.bytes_requested);
}

PyObject* fail_allocation(PyObject*, PyObject* n) {
  return py::guard([&] {
    return py::Ref(PyLong_FromSize_t(std::exchange(gavroc::ledger.fail_in, py::to_unsigned(n, 4))));
  });
}

PyMethodDef functions[] = {
    {"live_blocks", live_blocks, METH_NOARGS, "The number of blocks that are allocated now."},
    {"bytes_requested",
     bytes_requested,
     METH_NOARGS,
     "The sum of the sizes of all blocks ever allocated."},
    {"fail_allocation",
     fail_allocation,
     METH_O,
     "For tests: makes the nth allocation from now fail, or none for 0. Returns what was left of "
     "the previous n."},
    {},
};

PyModuleDef definition{PyModuleDef_HEAD_INIT,
                       "morvo._morvo",
                       nullptr,
                       -1,
                       functions,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__morvo() {
  return py::guard([] {
    py::Ref module(PyModule_Create(&definition));
    for (PyTypeObject* type : {&py::BaseObject, &py::GenericObject, &py::ClientConnection})
      py::add_type(module, type);
    for (const auto& [described, name] : records)
      py::add_type(module, py::define_type(*described, name, py::Arguments::Refused));
    py::add_constants(module, winreg_Type.constants);
    return module;
  });
}

// The spoolss module. Its types, constants and methods all come from the interface's descriptions.
#include "librpc/interface/spoolss.h"
#include "runtime/python/pyrpc.h"
#include "runtime/python/types.h"

namespace {

// Most C names start with that of the interface; Python has the module for that.
constexpr const char* python_name(const ndr::Type& described) {
  constexpr std::string_view prefix = "spoolss_";
  return described.name +
         (std::string_view(described.name).starts_with(prefix) ? prefix.size() : 0);
}

template <size_t I>
constexpr py::MethodDoc method_doc(python_name(*spoolss_calls[I]), *spoolss_calls[I]);

// Each row's functions are those of its own operation.
template <size_t... I>
constexpr std::array<py::RpcMethod, sizeof...(I) + 1> method_rows(std::index_sequence<I...>) {
  return {py::RpcMethod{python_name(*spoolss_calls[I]),
                        method_doc<I>.c_str(),
                        py::Operation<spoolss_calls[I]>::stub,
                        py::Operation<spoolss_calls[I]>::pack_in,
                        py::Operation<spoolss_calls[I]>::unpack_out,
                        spoolss_calls[I]->opnum,
                        &ndr_table_spoolss}...};
}

}  // namespace

extern "C" Py_EXPORTED_SYMBOL constexpr auto py_ndr_spoolss_methods =
    method_rows(std::make_index_sequence<spoolss_calls.size()>());

namespace {

PyObject* interface_spoolss_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::py_dcerpc_interface_init_helper(type, args, kwargs, ndr_table_spoolss);
}

PyObject* syntax_spoolss_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::py_dcerpc_syntax_init_helper(type, args, kwargs, ndr_table_spoolss.syntax_id);
}

constinit PyTypeObject spoolss_InterfaceType = py::new_type(
    "spoolss.spoolss",
    sizeof(py::ConnectionObject),
    interface_spoolss_new,
    "spoolss(binding, lp_ctx=None, credentials=None) -> connection\n"
    "\n"
    "binding should be a DCE/RPC binding string (for example: ncacn_ip_tcp:127.0.0.1)\n"
    "lp_ctx should be a path to a morvo.conf file or a param.Kelmore object\n"
    "credentials should be a credentials.Credentials object.\n"
    "\n"
    "Spooler SubSystem");

constinit PyTypeObject spoolss_SyntaxType =
    py::new_type("spoolss.spoolss_abstract_syntax",
                 py::pygavroc_BaseObject_size(),
                 syntax_spoolss_new,
                 "spoolss_abstract_syntax()\nSpooler SubSystem");

PyMethodDef spoolss_methods[] = {{}};

PyModuleDef moduledef{PyModuleDef_HEAD_INIT,
                      "spoolss",
                      "spoolss DCE/RPC",
                      -1,
                      spoolss_methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

template <class Record>
PyTypeObject* record_type() {
  return py::python_type(ndr::Described<Record>::type);
}

// We build on the layout of these types, so nothing else may stand in for one.
void require_type(const py::Ref& module, const char* name, PyTypeObject* expected) {
  if (py::attribute(module, name).get() != reinterpret_cast<PyObject*>(expected)) {
    py::raise(PyExc_ImportError,
              "%s of %R is not the type that spoolss was built for",
              name,
              module.get());
  }
}

void import_dependencies() {
  const py::Ref misc = py::import("morvo.dcerpc.misc");
  const py::Ref security = py::import("morvo.dcerpc.security");
  const py::Ref winreg = py::import("morvo.dcerpc.winreg");
  const py::Ref gavroc = py::import("gavroc");
  const py::Ref base = py::import("morvo.dcerpc.base");
  require_type(gavroc, "BaseObject", &py::BaseObject);
  require_type(security, "descriptor", record_type<security_descriptor>());
  require_type(security, "sec_desc_buf", record_type<sec_desc_buf>());
  require_type(misc, "GUID", record_type<GUID>());
  require_type(misc, "policy_handle", record_type<policy_handle>());
  require_type(base, "ClientConnection", &py::ClientConnection);
  require_type(misc, "ndr_syntax_id", record_type<ndr_syntax_id>());
}

void add_types(const py::Ref& module, std::span<const ndr::Type* const> descriptions) {
  for (const ndr::Type* described : descriptions) {
    const std::string name = std::string("spoolss.") + python_name(*described);
    py::add_type(module,
                 py::define_type(*described, name, py::Arguments::Ignored, &ndr_table_spoolss));
  }
}

}  // namespace

PyMODINIT_FUNC PyInit_spoolss() {
  return py::guard([] {
    import_dependencies();
    py::Ref module(PyModule_Create(&moduledef));
    for (const auto constants : spoolss_constants) py::add_constants(module, constants);
    add_types(module, spoolss_records);
    add_types(module, spoolss_calls);
    py::require_python_types();

    spoolss_InterfaceType.tp_base = &py::ClientConnection;
    spoolss_SyntaxType.tp_base = record_type<ndr_syntax_id>();
    py::add_type(module, &spoolss_InterfaceType);
    py::add_type(module, &spoolss_SyntaxType);
    py::check(PyModule_AddObjectRef(module.get(),
                                    "abstract_syntax",
                                    &spoolss_SyntaxType.ob_base.ob_base) == 0);
    py::PyInterface_AddNdrRpcMethods(&spoolss_InterfaceType, py_ndr_spoolss_methods.data());
    return module;
  });
}

#include "runtime/python/python.h"

#include <cxxabi.h>
#include <unistd.h>

#include <new>
#include <system_error>

#include "runtime/ndr/error.h"
#include "runtime/ndr/trail.h"
#include "runtime/rpc/error.h"

namespace py {
namespace {

// An interpreter that is shutting down ends a daemon thread by unwinding it. Our destructors must
// not run without the lock, so the thread sleeps until the process is gone.
[[noreturn]] void sleep_for_good() {
  for (;;) pause();
}

PyObject* network_exception(int code) {
  if (code == ETIMEDOUT) return PyExc_TimeoutError;
  if (code == ECONNREFUSED) return PyExc_ConnectionRefusedError;
  if (code == ECONNRESET) return PyExc_ConnectionResetError;
  return code == EPIPE ? PyExc_BrokenPipeError : PyExc_ConnectionError;
}

// Adds a line to the exception that has been set, as BaseException.add_note() does.
void add_note(const std::string& note) {
  if (note.empty()) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject* added = PyObject_CallMethod(value, "add_note", "s", note.c_str());
  // Without its note the error still says what went wrong.
  if (!added) PyErr_Clear();
  Py_XDECREF(added);
  PyErr_Restore(type, value, traceback);
}

// Whatever goes wrong in here has set an exception of its own.
void translate() {
  try {
    throw;
  } catch (ndr::Error code) {
    set_error_pair(PyExc_RuntimeError, static_cast<int>(code), ndr::ndr_map_error2string(code));
    add_note(ndr::failure_note());
  } catch (const rpc::NetworkError& error) {
    set_error_pair(network_exception(error.code), error.code, error.text);
  } catch (const rpc::LookupError& error) {
    set_error_pair(attribute(import("socket"), "gaierror").get(), error.code, error.text);
  } catch (const rpc::PeerError& error) {
    static PyObject* rpc_error = nullptr;
    set_error_pair(morvo_class("RPCError", rpc_error), error.code, error.text);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::system_error& error) {
    set_error_pair(PyExc_OSError, error.code().value(), error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_SystemError, error.what());
  }
}

}  // namespace

void set_error_pair(PyObject* exception, long long code, std::string_view text) {
  PyErr_SetObject(exception, Ref(Py_BuildValue("(LO)", code, str(text).get())).get());
}

void set_error_from_exception() noexcept {
  try {
    translate();
  } catch (const Raised&) {
  } catch (abi::__forced_unwind&) {
    // Never swallowed: this handler does not end.
    sleep_for_good();
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "an exception of a kind that the module does not know");
  }
}

void wait_unlocked(void (*work)(void* context), void* context) {
  check(PyErr_CheckSignals() == 0);
  PyThreadState* thread = PyEval_SaveThread();
  work(context);
  try {
    PyEval_RestoreThread(thread);
  } catch (...) {
    sleep_for_good();
  }
}

void add_method(PyTypeObject* type,
                const char* name,
                const char* doc,
                Method method,
                void* context) {
  // Lives as long as the type, which is for good.
  auto* definition = new wrapperbase{};
  definition->name = name;
  definition->doc = doc;
  definition->flags = PyWrapperFlag_KEYWORDS;
  definition->wrapper = reinterpret_cast<wrapperfunc>(reinterpret_cast<void (*)()>(method));
  const Ref descriptor(PyDescr_NewWrapper(type, definition, context));
  check(PyDict_SetItemString(type->tp_dict, name, descriptor.get()) == 0);
  PyType_Modified(type);
}

}  // namespace py

// Throws through the guard what it does not know. Python cannot reach such an exception.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "runtime/python/python.h"

namespace {

template <class Work>
void show(const char* name, Work work) {
  PyObject* result = py::guard([&]() -> py::Ref {
    work();
    return py::Ref::none();
  });
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  std::printf("%s %s\n",
              name,
              !result && type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "-");
  Py_XDECREF(result);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
}

}  // namespace

int main() {
  Py_Initialize();
  show("int", [] { throw 7; });
  show("logic_error", [] { throw std::logic_error("a logic error"); });
  show("bad_alloc", [] { throw std::bad_alloc(); });

  // The unwinding of an ending thread is no error to report: the thread stays where it is.
  static std::atomic<bool> returned = false;
  std::thread([] {
    static_cast<void>(py::guard([]() -> py::Ref { pthread_exit(nullptr); }));
    returned = true;
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::printf("pthread_exit %s\n", returned ? "returned" : "stays");
  Py_Finalize();
}

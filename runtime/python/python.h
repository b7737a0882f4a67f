// References, errors and the interpreter's lock.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace py {

// Thrown once a Python exception has been set.
struct Raised {};

template <class... Arguments>
[[noreturn]] void raise(PyObject* exception, const char* format, Arguments... arguments) {
  PyErr_Format(exception, format, arguments...);
  throw Raised();
}

inline void check(bool succeeded) {
  if (!succeeded) [[unlikely]]
    throw Raised();
}

// An owned reference. A bare PyObject* is always borrowed.
class Ref {
 public:
  Ref() = default;
  // Adopts the result of an API call, and throws if that failed.
  explicit Ref(PyObject* result) : object_(result) { check(result); }
  Ref(Ref&& other) noexcept : object_(other.release()) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  static Ref to(PyObject* borrowed) { return Ref(Py_NewRef(borrowed)); }
  static Ref none() { return to(Py_None); }

  PyObject* get() const { return object_; }
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }

 private:
  PyObject* object_ = nullptr;
};

inline Ref import(const char* module) { return Ref(PyImport_ImportModule(module)); }
inline Ref attribute(const Ref& object, const char* name) {
  return Ref(PyObject_GetAttrString(object.get(), name));
}
// A class of the morvo package, looked up at its first use and kept from then on, since the package
// never replaces one. A lookup that fails is raised, and tried again the next time.
inline PyObject* morvo_class(const char* name, PyObject*& kept) {
  if (!kept) {
    Ref found = attribute(import("morvo"), name);
    if (!kept) kept = found.release();
  }
  return kept;
}
inline Ref str(std::string_view utf8, const char* errors = "replace") {
  return Ref(PyUnicode_DecodeUTF8(utf8.data(), utf8.size(), errors));
}

// The content of a bytes object.
inline std::span<const uint8_t> bytes_of(PyObject* bytes) {
  return {reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(bytes)),
          static_cast<size_t>(PyBytes_GET_SIZE(bytes))};
}

// Sets `exception` with (code, text) as its arguments.
void set_error_pair(PyObject* exception, long long code, std::string_view text);

// Turns the C++ exception being handled into the Python exception that stands for it.
void set_error_from_exception() noexcept;

// Every entry from the interpreter runs in here. `work` gives a Ref, or nothing for a setter.
template <class Work>
auto guard(Work work) noexcept {
  constexpr bool is_setter = std::is_void_v<decltype(work())>;
  try {
    if constexpr (is_setter) {
      return work(), 0;
    } else {
      return work().release();
    }
  } catch (...) {
    set_error_from_exception();
  }
  if constexpr (is_setter) {
    return -1;
  } else {
    return static_cast<PyObject*>(nullptr);
  }
}

template <class... Targets>
void parse(PyObject* args,
           PyObject* kwargs,
           const char* format,
           const char* const* keywords,
           Targets... targets) {
  check(
      PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), targets...));
}

// The truth of an optional argument.
inline bool is_true(PyObject* argument) {
  const int truth = argument ? PyObject_IsTrue(argument) : 0;
  check(truth >= 0);
  return truth;
}

// Runs the signal handlers that are due, and then `work` without the interpreter's lock.
void wait_unlocked(void (*work)(void* context), void* context);

// A static type that can be subclassed, for the caller to complete and make ready.
constexpr PyTypeObject new_type(const char* name,
                                Py_ssize_t size,
                                newfunc constructor,
                                const char* doc = nullptr) {
  PyTypeObject type{};
  type.ob_base.ob_base.ob_refcnt = 1;
  type.tp_name = name;
  type.tp_basicsize = size;
  type.tp_flags = Py_TPFLAGS_BASETYPE;
  type.tp_doc = doc;
  type.tp_new = constructor;
  return type;
}

// Gives a ready type a method that carries a pointer of its own, which a PyMethodDef cannot. So one
// function serves many methods, and none of them has to look up which it is.
using Method = PyObject* (*)(PyObject* self, PyObject* args, void* context, PyObject* kwargs);
void add_method(PyTypeObject* type,
                const char* name,
                const char* doc,
                Method method,
                void* context);

}  // namespace py

// Connections, and the methods through which they perform the operations of an interface.
#pragma once

#include "runtime/ndr/ndr.h"
#include "runtime/python/pygavroc.h"

namespace py {

class Channel;

struct ConnectionObject {
  PyObject ob_base;
  Channel* channel;  // owned
};

extern PyTypeObject ClientConnection;

// No operation has more arguments, or more results.
inline constexpr size_t most_values = 8;

// A WERROR is raised, and so is no result; an HRESULT is the last one.
constexpr bool is_result(const ndr::Member& m) {
  return m.half == ndr::Half::Out && (m.kind != ndr::Kind::Status || m.type->is_hresult);
}

// How a packer takes its arguments: the format "OOOO:spoolss_OpenPrinter", the keywords, and what a
// failed type check calls each value ("py_devmode_ctr").
struct Signature {
  constexpr explicit Signature(const ndr::Type& call) : call(call) {
    for (const ndr::Member& m : call.members) {
      if (!m.is_argument()) continue;
      arguments[count] = &m;
      keywords[count] = m.bare_name();
      append(append(labels[count], "py_"), m.bare_name());
      format[count++] = 'O';
    }
    append(append(format + count, ":"), call.name);
  }

  const ndr::Type& call;
  size_t count = 0;
  const ndr::Member* arguments[most_values] = {};
  const char* keywords[most_values + 1] = {};
  char format[64] = {};
  char labels[most_values][32] = {};

 private:
  static constexpr char* append(char* to, std::string_view text) {
    for (const char c : text) *to++ = c;
    *to = '\0';
    return to;
  }
};

// The functions of a row, an instance for each operation. They take C types and let no C++
// exception out. A caller holds the interpreter's lock and has imported the module; it may rely on
// this:
//
// - `record` is a request record of the row's operation, a block of one record of the operation's
//   kind from the allocator of `morvo`: zero-filled, as the glue makes it, or one that a Python
//   function record shows (`spoolss.OpenPrinter()`). NULL or a block of another kind is refused
//   with TypeError; a pointer from anywhere else cannot be told apart, and must not be passed. The
//   caller keeps its hold; each function takes one of its own while it works.
// - pack_in(args, kwargs, record): `args` a tuple, `kwargs` a dict or NULL, which the caller leaves
//   unchanged until it returns, since it borrows their items. Converts the arguments into the
//   request half and returns true, or false with an exception set, leaving what it has converted.
//   It may be run again on the same record. Bytes are copied into the record, as the attribute
//   setter copies them; only the glue's own records, which nothing else can read, take a bytes
//   object on loan instead, for the stub to send in place.
// - stub(handle, mem_ctx, record): `handle` is the `channel` of a ConnectionObject of the row's
//   interface (NULL or another is refused), made in this process; the caller keeps that object
//   alive until it returns, since other threads run while it waits. `mem_ctx` is unused, since the
//   reply hangs on the record, and may be NULL. Sends the request and decodes the reply into the
//   record, giving up the lock only while it waits, within the connection's timeout from its
//   start; returns true, or false with an exception set. A status is no failure here.
// - unpack_out(record): returns a new reference to the method's result, or NULL with an exception
//   set (WERRORError for a WERROR that is not 0). It reads what the record holds, so one that no
//   stub has filled gives None for each reply that is missing.
template <const ndr::Type* call>
struct Operation {
  static constexpr Signature signature{*call};
  static_assert(std::ranges::count_if(call->members, is_result) <= most_values);

  static bool stub(Channel* handle, void* mem_ctx, void* record) noexcept;
  static bool pack_in(PyObject* args, PyObject* kwargs, void* record) noexcept;
  static PyObject* unpack_out(void* record) noexcept;
};

// A table of these ends with a row of zeros.
struct RpcMethod {
  const char* name;
  const char* doc;
  bool (*stub)(Channel* handle, void* mem_ctx, void* record);
  bool (*pack_in)(PyObject* args, PyObject* kwargs, void* record);
  PyObject* (*unpack_out)(void* record);
  uint32_t opnum;
  const ndr::Interface* table;
};

// The description says all there is to say, so these serve every operation.
bool dcerpc_call(const ndr::Type& call, Channel* channel, void* record) noexcept;
bool pack_args_in(const Signature& signature,
                  PyObject* args,
                  PyObject* kwargs,
                  void* record) noexcept;
PyObject* unpack_args_out(const ndr::Type& call, void* record) noexcept;

template <const ndr::Type* call>
bool Operation<call>::stub(Channel* handle, void*, void* record) noexcept {
  return dcerpc_call(*call, handle, record);
}
template <const ndr::Type* call>
bool Operation<call>::pack_in(PyObject* args, PyObject* kwargs, void* record) noexcept {
  return pack_args_in(signature, args, kwargs, record);
}
template <const ndr::Type* call>
PyObject* Operation<call>::unpack_out(void* record) noexcept {
  return unpack_args_out(*call, record);
}

// "S.Name(arguments) -> results", put together by the compiler.
class MethodDoc {
 public:
  constexpr MethodDoc(std::string_view name, const ndr::Type& call) {
    const auto results = std::count_if(call.members.begin(), call.members.end(), is_result);
    add("S.")
        .add(name)
        .add("(")
        .add(call, [](const ndr::Member& m) { return m.is_argument(); })
        .add(") -> ");
    add(results == 0   ? "None"
        : results == 1 ? ""
                       : "(")
        .add(call, is_result)
        .add(results > 1 ? ")" : "");
  }
  constexpr const char* c_str() const { return text_; }

 private:
  constexpr MethodDoc& add(std::string_view piece) {
    for (const char c : piece) text_[size_++] = c;
    text_[size_] = '\0';
    return *this;
  }
  constexpr MethodDoc& add(const ndr::Type& call, bool (*wanted)(const ndr::Member&)) {
    const char* separator = "";
    for (const ndr::Member& m : call.members) {
      if (wanted(m)) add(std::exchange(separator, ", ")).add(m.bare_name());
    }
    return *this;
  }

  char text_[192] = {};
  size_t size_ = 0;
};

void PyInterface_AddNdrRpcMethods(PyTypeObject* type, const RpcMethod* rows);

// The constructors of an interface's connection type and of its abstract syntax type.
PyObject* py_dcerpc_interface_init_helper(PyTypeObject* type,
                                          PyObject* args,
                                          PyObject* kwargs,
                                          const ndr::Interface& table);
PyObject* py_dcerpc_syntax_init_helper(PyTypeObject* type,
                                       PyObject* args,
                                       PyObject* kwargs,
                                       const ndr_syntax_id& syntax);

}  // namespace py

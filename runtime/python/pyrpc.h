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

// How the arguments of one method are parsed; made from its description when it is attached.
struct Signature;

// The record of one call, from its arguments to its results.
struct Request {
  const ndr::Type& call;
  gavroc::Hold record;
  ndr::Loan loan;
  Ref lender;
};

// A table of these ends with a row of zeros.
struct RpcMethod {
  const char* name;
  const char* doc;
  void (*stub)(Channel&, Request&);
  void (*pack_in)(const Signature&, PyObject* args, PyObject* kwargs, Request&);
  Ref (*unpack_out)(Request&);
  uint32_t opnum;
  const ndr::Interface* table;
};

// The description says all there is to say, so these three serve every operation.
void dcerpc_call(Channel& channel, Request& request);
void pack_args_in(const Signature& signature, PyObject* args, PyObject* kwargs, Request& request);
Ref unpack_args_out(Request& request);

// A WERROR is raised, and so is no result; an HRESULT is the last one.
constexpr bool is_result(const ndr::Member& m) {
  return m.half == ndr::Half::Out && (m.kind != ndr::Kind::Status || m.type->is_hresult);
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

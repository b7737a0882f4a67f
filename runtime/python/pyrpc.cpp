#include "runtime/python/pyrpc.h"

#include <vector>

#include "runtime/python/convert.h"
#include "runtime/rpc/connection.h"

namespace py {

using ndr::Half;
using ndr::Member;
using ndr::Type;

// A connection that threads can share: they take turns.
class Channel {
 public:
  Channel(std::unique_ptr<rpc::Connection> connection, const ndr::Interface& table)
      : table(table),
        connection_(std::move(connection)),
        turn_(PyThread_allocate_lock(), PyThread_free_lock) {
    if (!turn_) throw std::bad_alloc();
  }

  ndr::Syntax call(uint16_t opnum, const rpc::Stub& request, ndr::Buffer& reply) {
    const Turn turn(*this);
    return connection_->call(opnum, request, reply);
  }

  const ndr::Interface& table;

 private:
  class Turn {
   public:
    explicit Turn(Channel& channel) : channel_(channel) {
      // Only a signal handler can get here twice, and it would wait for itself.
      if (channel.caller_ == PyThread_get_thread_ident())
        raise(PyExc_RuntimeError, "reentrant call on a connection");
      mine_ = PyThread_acquire_lock(channel.turn_.get(), NOWAIT_LOCK);
      while (!mine_) wait_unlocked(wait_a_moment, this);
      channel.caller_ = PyThread_get_thread_ident();
    }
    ~Turn() {
      channel_.caller_ = 0;
      PyThread_release_lock(channel_.turn_.get());
    }

   private:
    static void wait_a_moment(void* context) {
      Turn& turn = *static_cast<Turn*>(context);
      turn.mine_ =
          PyThread_acquire_lock_timed(turn.channel_.turn_.get(), 50'000, true) == PY_LOCK_ACQUIRED;
    }

    Channel& channel_;
    bool mine_;
  };

  const std::unique_ptr<rpc::Connection> connection_;
  const std::unique_ptr<void, void (*)(void*)> turn_;
  unsigned long caller_ = 0;
};

struct Signature {
  explicit Signature(const RpcMethod& row) : row(row), call(*row.table->calls[row.opnum]) {
    for (const Member& m : call.members) {
      if (!m.is_argument()) continue;
      arguments.push_back({&m, std::string("py_") + m.bare_name()});
      keywords.push_back(m.bare_name());
    }
    keywords.push_back(nullptr);
    format = std::string(arguments.size(), 'O') + ':' + call.name;
  }

  struct Argument {
    const Member* member;
    std::string label;
  };

  const RpcMethod& row;
  const Type& call;
  std::vector<Argument> arguments;
  std::vector<const char*> keywords;
  std::string format;
};

namespace {

// No operation has more arguments, or more results.
constexpr size_t most_values = 8;

// The count that an argument implies. That of a text is its UTF-16 units and a terminator,
// counted before the text is cut at a NUL.
size_t implied_count(PyObject* value) {
  if (value == Py_None) return 0;
  if (PyList_Check(value)) return PyList_GET_SIZE(value);
  size_t units = 1;
  if (PyBytes_Check(value)) {
    for (const uint8_t byte : bytes_of(value)) {
      units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
  } else {
    for (Py_ssize_t i = 0; i < PyUnicode_GET_LENGTH(value); ++i)
      units += 1 + (PyUnicode_READ_CHAR(value, i) > 0xFFFF);
  }
  return units;
}

// A bytes object cannot change, so it can be sent while other threads run.
void borrow_blob(Request& request, const Member& m, PyObject* value) {
  const ndr::Bytes bytes = bytes_of(value), lent = bytes.first(bytes.size() & ~size_t{7});
  ndr::replace(request.record.get() + m.offset,
               gavroc::data_blob_gavroc_named(bytes.subspan(lent.size())));
  request.loan = {&m, lent};
  request.lender = Ref::to(value);
}

PyObject* call_method(PyObject* self, PyObject* args, void* context, PyObject* kwargs) {
  return guard([&] {
    const Signature& signature = *static_cast<Signature*>(context);
    const RpcMethod& row = signature.row;
    Channel* channel = reinterpret_cast<ConnectionObject*>(self)->channel;
    if (!channel || &channel->table != row.table)
      raise(PyExc_TypeError, "not a connection to the interface of %s", row.name);
    Request request{signature.call, gavroc::_gavroc_zero(signature.call), {}, {}};
    row.pack_in(signature, args, kwargs, request);
    row.stub(*channel, request);
    return row.unpack_out(request);
  });
}

void dealloc(PyObject* self) {
  delete reinterpret_cast<ConnectionObject*>(self)->channel;
  Py_TYPE(self)->tp_free(self);
}

}  // namespace

constinit PyTypeObject ClientConnection = [] {
  PyTypeObject type = new_type("morvo.dcerpc.base.ClientConnection",
                               sizeof(ConnectionObject),
                               nullptr,
                               "The base of the connections to DCE/RPC interfaces.");
  type.tp_dealloc = dealloc;
  return type;
}();

void pack_args_in(const Signature& signature, PyObject* args, PyObject* kwargs, Request& request) {
  uint8_t* record = request.record.get();
  PyObject* v[most_values];
  parse(args,
        kwargs,
        signature.format.c_str(),
        signature.keywords.data(),
        v,
        v + 1,
        v + 2,
        v + 3,
        v + 4,
        v + 5,
        v + 6,
        v + 7);
  PyObject** value = v;
  for (const auto& [m, label] : signature.arguments) {
    // A count that comes first is taken from a list, even where the record could hold NULL.
    if (m->count < 0) require_list(*value, label.c_str());
    if (m->kind == ndr::Kind::Blob && PyBytes_Check(*value) && !request.loan.member) {
      borrow_blob(request, *m, *value);
    } else {
      write_member(*m, record, *value, label.c_str());
    }
    if (m->count) ndr::store<uint32_t>(record + m->other(m->count).offset, implied_count(*value));
    ++value;
  }
}

// The request is encoded before the interpreter's lock is given up, and the reply is decoded by
// nothing but the request's numbers. So other threads may do as they like with the arguments.
void dcerpc_call(Channel& channel, Request& request) {
  const Type& call = request.call;
  uint8_t* record = request.record.get();
  ndr::Loan& loan = request.loan;
  ndr::Buffer encoded, reply;
  ndr::ndr_push_function_blob(encoded, call, Half::In, {}, record, &loan);
  const ndr::Bytes own = encoded;
  const ndr::Syntax syntax =
      channel.call(call.opnum, {{own.first(loan.at), loan.bytes, own.subspan(loan.at)}}, reply);
  ndr::require_all_consumed(reply,
                            ndr::ndr_pull_function_blob(reply, call, Half::Out, syntax, record),
                            call,
                            Half::Out);
}

Ref unpack_args_out(Request& request) {
  const Type& call = request.call;
  uint8_t* record = request.record.get();
  Ref results[most_values];
  size_t count = 0;
  for (const Member& m : call.members) {
    if (is_result(m)) results[count++] = read_member(m, record, record);
  }
  if (const Member& status = call.members.back();
      !is_result(status) && ndr::has_failed(call, record)) {
    const Ref exception = attribute(import("morvo"), "WERRORError");
    PyErr_SetObject(exception.get(), status_pair(*status.type, record + status.offset).get());
    throw Raised();
  }
  if (count <= 1) return count ? std::move(results[0]) : Ref::none();
  Ref tuple(PyTuple_New(count));
  for (size_t i = 0; i < count; ++i) PyTuple_SET_ITEM(tuple.get(), i, results[i].release());
  return tuple;
}

void PyInterface_AddNdrRpcMethods(PyTypeObject* type, const RpcMethod* rows) {
  for (const RpcMethod* row = rows; row->name; ++row) {
    auto* signature = new Signature(*row);  // lives as long as the type
    const auto& members = signature->call.members;
    const size_t results = std::count_if(members.begin(), members.end(), is_result);
    if (std::max(signature->arguments.size(), results) > most_values)
      raise(PyExc_SystemError, "%s has too many parameters", row->name);
    add_method(type, row->name, row->doc, call_method, signature);
  }
}

PyObject* py_dcerpc_interface_init_helper(PyTypeObject* type,
                                          PyObject* args,
                                          PyObject* kwargs,
                                          const ndr::Interface& table) {
  return guard([&] {
    static constexpr const char* keywords[] = {"binding", "lp_ctx", "credentials", nullptr};
    PyObject *text, *lp_ctx = Py_None, *credentials = Py_None;
    parse(args, kwargs, "U|OO:spoolss", keywords, &text, &lp_ctx, &credentials);
    Py_ssize_t size;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    check(utf8);
    const std::optional<rpc::Binding> binding =
        rpc::parse_binding({utf8, static_cast<size_t>(size)});
    if (!binding) raise(PyExc_ValueError, "%s", rpc::accepted_bindings);

    const Ref options(PyObject_CallMethod(import("morvo.dcerpc.base").get(),
                                          "_options",
                                          "OO",
                                          lp_ctx,
                                          credentials));
    double timeout;
    Py_ssize_t largest_reply;
    uint16_t epmapper_port;
    const char *workstation, *user, *domain, *password;
    check(PyArg_Parse(options.get(),
                      "(dnHszss)",
                      &timeout,
                      &largest_reply,
                      &epmapper_port,
                      &workstation,
                      &user,
                      &domain,
                      &password));
    const rpc::Settings settings{
        std::chrono::duration_cast<rpc::Clock::duration>(std::chrono::duration<double>(timeout)),
        static_cast<size_t>(largest_reply),
        epmapper_port,
        wait_unlocked};
    const rpc::ntlm::Identity identity{user ? user : "", domain, password, workstation};

    auto channel = std::make_unique<Channel>(
        rpc::Connection::open(*binding, table.syntax_id, settings, user ? &identity : nullptr),
        table);
    Ref self(type->tp_alloc(type, 0));
    reinterpret_cast<ConnectionObject*>(self.get())->channel = channel.release();
    return self;
  });
}

PyObject* py_dcerpc_syntax_init_helper(PyTypeObject* type,
                                       PyObject* args,
                                       PyObject* kwargs,
                                       const ndr_syntax_id& syntax) {
  return guard([&] {
    static constexpr const char* no_keywords[] = {nullptr};
    parse(args, kwargs, ":abstract_syntax", no_keywords);
    const Type& described = ndr::Described<ndr_syntax_id>::type;
    return pygavroc_steal(type,
                          &described,
                          ndr::clone_record(described, reinterpret_cast<const uint8_t*>(&syntax)));
  });
}

}  // namespace py

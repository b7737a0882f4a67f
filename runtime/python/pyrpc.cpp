#include "runtime/python/pyrpc.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "runtime/python/convert.h"
#include "runtime/rpc/connection.h"

namespace py {

using ndr::Half;
using ndr::Kind;
using ndr::Member;
using ndr::Type;

namespace {

// The forks since the first connection was opened: a child counts one more than its parent. Asking
// the system for the process's id would cost every call a system call.
unsigned forks = 0;

unsigned forks_so_far() {
  static const bool counting = pthread_atfork(nullptr, nullptr, [] { ++forks; }) == 0;
  if (!counting) throw std::bad_alloc();  // it fails only for want of memory
  return forks;
}

}  // namespace

// A connection that threads can share: they take turns. It belongs to the process that opened it.
class Channel {
 public:
  Channel(std::unique_ptr<rpc::Connection> connection, const ndr::Interface& table)
      : table(table),
        connection_(std::move(connection)),
        turn_(PyThread_allocate_lock(), PyThread_free_lock) {
    if (!turn_) throw std::bad_alloc();
  }

  bool serves(const Type& call) const {
    return static_cast<size_t>(call.opnum) < table.calls.size() && table.calls[call.opnum] == &call;
  }

  // When a call that begins now must be done, the wait for its turn included.
  rpc::Clock::time_point deadline() const { return connection_->deadline(); }

  ndr::Syntax call(uint16_t opnum,
                   const rpc::Stub& request,
                   ndr::Buffer& reply,
                   rpc::Clock::time_point deadline) {
    // After fork(), the turn may be held by a thread that the child does not have, and whatever the
    // child sent would land in the middle of the parent's exchange.
    if (forks != forks_) {
      raise(PyExc_RuntimeError,
            "this connection was opened by process %d and works only there; open another one",
            static_cast<int>(owner_));
    }
    const Turn turn(*this, deadline);
    return connection_->call(opnum, request, reply, deadline);
  }

  const ndr::Interface& table;

 private:
  class Turn {
   public:
    Turn(Channel& channel, rpc::Clock::time_point deadline)
        : channel_(channel), deadline_(deadline) {
      // Only a signal handler can get here twice, and it would wait for itself.
      if (channel.caller_ == PyThread_get_thread_ident())
        raise(PyExc_RuntimeError, "reentrant call on a connection");
      mine_ = PyThread_acquire_lock(channel.turn_.get(), NOWAIT_LOCK);
      while (!mine_ && rpc::Clock::now() < deadline) wait_unlocked(wait_a_moment, this);
      // A turn that came too late is given back unused, so the connection is as good as it was.
      if (!mine_ || rpc::Clock::now() >= deadline) {
        if (mine_) PyThread_release_lock(channel.turn_.get());
        throw rpc::NetworkError{ETIMEDOUT,
                                channel.connection_->peer() +
                                    ": other calls on this connection took all of the timeout"};
      }
      channel.caller_ = PyThread_get_thread_ident();
    }
    ~Turn() {
      channel_.caller_ = 0;
      PyThread_release_lock(channel_.turn_.get());
    }

   private:
    static void wait_a_moment(void* context) {
      Turn& turn = *static_cast<Turn*>(context);
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(turn.deadline_ - rpc::Clock::now());
      turn.mine_ = PyThread_acquire_lock_timed(turn.channel_.turn_.get(),
                                               std::clamp<long long>(left.count(), 0, 50'000),
                                               true) == PY_LOCK_ACQUIRED;
    }

    Channel& channel_;
    const rpc::Clock::time_point deadline_;
    bool mine_;
  };

  const std::unique_ptr<rpc::Connection> connection_;
  const std::unique_ptr<void, void (*)(void*)> turn_;
  unsigned long caller_ = 0;
  const pid_t owner_ = getpid();
  const unsigned forks_ = forks_so_far();
};

namespace {

// The functions of a row report as the C API does.
template <class Work>
bool succeeds(Work work) noexcept {
  return guard(work) == 0;
}

// What a row's function was given as its record, if it is a request record of the operation.
uint8_t* request_record(const Type& call, void* record) {
  if (!record || &gavroc::kind_of(record) != &call || gavroc::count_of(record) != 1)
    raise(PyExc_TypeError, "expected a request record of %s", call.name);
  return static_cast<uint8_t*>(record);
}

// A call that the glue makes. Nothing but the glue sees its record, so the record may send a blob
// from the bytes object that it came in, which cannot change: copying a large one first would take
// half as long again as sending it. The record holds only the bytes past the last multiple of 8.
struct GlueCall {
  const void* record;
  ndr::Loan loan;
  Ref lender;
};

// The glue's call that this thread is making. A conversion may run Python code that makes a call
// of its own, which stands in for it until it returns.
thread_local GlueCall* glue_call = nullptr;

GlueCall* glue_call_of(const void* record) {
  return glue_call && glue_call->record == record ? glue_call : nullptr;
}

void lend(GlueCall& call, const Member& m, uint8_t* record, PyObject* value) {
  const ndr::Bytes bytes = bytes_of(value), lent = bytes.first(bytes.size() & ~size_t{7});
  ndr::replace(record + m.offset, gavroc::data_blob_gavroc_named(bytes.subspan(lent.size())));
  call.loan = {&m, lent};
  call.lender = Ref::to(value);
}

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

// The glue is one more caller of the row's functions.
PyObject* call_method(PyObject* self, PyObject* args, void* context, PyObject* kwargs) {
  const RpcMethod& row = *static_cast<const RpcMethod*>(context);
  Channel* channel = reinterpret_cast<ConnectionObject*>(self)->channel;
  gavroc::Hold record;
  const bool ready = succeeds([&] {
    if (!channel || &channel->table != row.table)
      raise(PyExc_TypeError, "not a connection to the interface of %s", row.name);
    record = gavroc::_gavroc_zero(*row.table->calls[row.opnum]);
  });
  if (!ready) return nullptr;
  GlueCall call{record.get(), {}, {}};
  GlueCall* const outer = std::exchange(glue_call, &call);
  const bool done =
      row.pack_in(args, kwargs, record.get()) && row.stub(channel, nullptr, record.get());
  glue_call = outer;
  return done ? row.unpack_out(record.get()) : nullptr;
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

bool pack_args_in(const Signature& signature,
                  PyObject* args,
                  PyObject* kwargs,
                  void* block) noexcept {
  return succeeds([&] {
    uint8_t* record = request_record(signature.call, block);
    // A conversion can run Python code, which may drop the caller's hold.
    const gavroc::Hold held = gavroc::_gavroc_reference_loc(record);
    // The parser takes a pointer for each "O" of the format as a C variadic argument. It writes
    // only as many as the format has, so one call with room for the most serves every operation.
    PyObject* v[most_values];
    static_assert(most_values == 8);
    parse(args,
          kwargs,
          signature.format,
          signature.keywords,
          v,
          v + 1,
          v + 2,
          v + 3,
          v + 4,
          v + 5,
          v + 6,
          v + 7);
    PyObject** values = v;
    GlueCall* const glue = glue_call_of(record);
    for (size_t i = 0; i < signature.count; ++i) {
      const Member& m = *signature.arguments[i];
      PyObject* value = values[i];
      const char* label = signature.labels[i];
      // A count that comes first is taken from a list, even where the record could hold NULL.
      if (m.count < 0) require_list(value, label);
      // The encoder takes one loan.
      if (m.kind == Kind::Blob && glue && !glue->loan.member && PyBytes_Check(value)) {
        lend(*glue, m, record, value);
      } else {
        write_member(m, record, value, label);
      }
      if (m.count) ndr::store<uint32_t>(record + m.other(m.count).offset, implied_count(value));
    }
  });
}

// The request is encoded before the interpreter's lock is given up, and the reply is decoded by
// nothing but the request's numbers. So other threads may do as they like with the arguments.
bool dcerpc_call(const Type& call, Channel* channel, void* block) noexcept {
  return succeeds([&] {
    uint8_t* record = request_record(call, block);
    if (!channel || !channel->serves(call))
      raise(PyExc_TypeError, "the handle is not a connection to the interface of %s", call.name);
    const rpc::Clock::time_point deadline = channel->deadline();
    const gavroc::Hold held = gavroc::_gavroc_reference_loc(record);
    const GlueCall* const glue = glue_call_of(record);
    ndr::Loan loan = glue ? glue->loan : ndr::Loan{};
    ndr::Buffer encoded, reply;
    ndr::ndr_push_function_blob(encoded, call, Half::In, {}, record, &loan);
    const ndr::Bytes own = encoded;
    const ndr::Syntax syntax =
        channel->call(call.opnum,
                      {{own.first(loan.at), loan.bytes, own.subspan(loan.at)}},
                      reply,
                      deadline);
    ndr::require_all_consumed(reply,
                              ndr::ndr_pull_function_blob(reply, call, Half::Out, syntax, record),
                              call,
                              Half::Out);
  });
}

PyObject* unpack_args_out(const Type& call, void* block) noexcept {
  return guard([&] {
    uint8_t* record = request_record(call, block);
    const gavroc::Hold held = gavroc::_gavroc_reference_loc(record);
    Ref results[most_values];
    size_t count = 0;
    for (const Member& m : call.members) {
      if (is_result(m)) results[count++] = read_member(m, record, record);
    }
    if (const Member& status = call.members.back();
        !is_result(status) && ndr::has_failed(call, record)) {
      static PyObject* werror = nullptr;
      PyErr_SetObject(morvo_class("WERRORError", werror),
                      status_pair(*status.type, record + status.offset).get());
      throw Raised();
    }
    if (count <= 1) return count ? std::move(results[0]) : Ref::none();
    Ref tuple(PyTuple_New(count));
    for (size_t i = 0; i < count; ++i) PyTuple_SET_ITEM(tuple.get(), i, results[i].release());
    return tuple;
  });
}

void PyInterface_AddNdrRpcMethods(PyTypeObject* type, const RpcMethod* rows) {
  for (const RpcMethod* row = rows; row->name; ++row)
    add_method(type, row->name, row->doc, call_method, const_cast<RpcMethod*>(row));
}

PyObject* py_dcerpc_interface_init_helper(PyTypeObject* type,
                                          PyObject* args,
                                          PyObject* kwargs,
                                          const ndr::Interface& table) {
  return guard([&] {
    static constexpr const char* keywords[] = {"binding", "lp_ctx", "credentials", nullptr};
    PyObject *text, *lp_ctx = Py_None, *credentials = Py_None;
    parse(args,
          kwargs,
          (std::string("U|OO:") + table.name).c_str(),
          keywords,
          &text,
          &lp_ctx,
          &credentials);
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

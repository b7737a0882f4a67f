#include "runtime/python/pyrpc.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "runtime/python/convert.h"
#include "runtime/rpc/connection.h"

namespace py {

using ndr::Half;
using ndr::Kind;
using ndr::Member;
using ndr::Type;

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
    if (getpid() != owner_) {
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

// A blob that is sent from the bytes object that it came in: copying a large one first would take
// half as long again as sending it. The record holds the last 1 to 8 bytes in a block of
// `lent_kind`, which stands for the loan; the bytes before are a multiple of 8, so that leaving
// them out of the encoded message changes no padding.
struct Lent {
  Ref lender;
  ndr::Bytes bytes;
};

// By the block that stands for each. Used only under the interpreter's lock, and never destroyed,
// since the interpreter may be gone by then.
std::unordered_map<const void*, Lent>& loans() {
  static auto* loans = new std::unordered_map<const void*, Lent>();
  return *loans;
}

// Called for each byte of a block going away; the first is the one that its loan is filed by.
void end_loan(const gavroc::Kind&, void* byte) noexcept { loans().erase(byte); }

constinit const gavroc::Kind lent_kind{"DATA_BLOB", 1, end_loan};

// The record that the glue is packing on this thread. Nothing but the glue can see it, so it may
// hold a loan; any other record may be read or encoded as it stands, and gets a copy.
thread_local const void* glue_record = nullptr;

// Only an exact bytes object: its last reference may then go inside the allocator, as no code of
// its own runs when it does.
bool is_worth_lending(const void* record, PyObject* value) {
  return record == glue_record && PyBytes_CheckExact(value) && PyBytes_GET_SIZE(value) > 8;
}

void lend(uint8_t* slot, PyObject* value) {
  const ndr::Bytes bytes = bytes_of(value), lent = bytes.first((bytes.size() - 1) & ~size_t{7});
  gavroc::Hold tail = gavroc::gavroc_named_const(lent_kind, bytes.size() - lent.size());
  std::ranges::copy(bytes.subspan(lent.size()), tail.get());
  loans().insert_or_assign(tail.get(), Lent{Ref::to(value), lent});
  ndr::replace(slot, std::move(tail));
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
  // A conversion may run Python code that makes a call of its own on this thread.
  const void* outer = std::exchange(glue_record, record.get());
  const bool packed = row.pack_in(args, kwargs, record.get());
  glue_record = outer;
  if (!packed || !row.stub(channel, nullptr, record.get())) return nullptr;
  return row.unpack_out(record.get());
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
    bool lent = false;  // the encoder takes one loan
    for (size_t i = 0; i < signature.count; ++i) {
      const Member& m = *signature.arguments[i];
      PyObject* value = values[i];
      const char* label = signature.labels[i];
      // A count that comes first is taken from a list, even where the record could hold NULL.
      if (m.count < 0) require_list(value, label);
      if (m.kind == Kind::Blob && !lent && is_worth_lending(record, value)) {
        lend(record + m.offset, value);
        lent = true;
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
    ndr::Loan loan;
    Ref lender;
    for (const Member& m : call.members) {
      const void* blob = m.kind == Kind::Blob ? ndr::pointee(record + m.offset) : nullptr;
      if (blob && &gavroc::kind_of(blob) == &lent_kind) {
        const Lent& found = loans().at(blob);
        loan = {&m, found.bytes};
        lender = Ref::to(found.lender.get());
        break;
      }
    }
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

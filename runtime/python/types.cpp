#include "runtime/python/types.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/python/convert.h"

namespace py {
namespace {

using ndr::Half;
using ndr::Kind;
using ndr::Member;
using ndr::Type;

struct Attribute {
  const Type* owner;
  const Member* member;
};

// What the tables of one type point into.
struct Tables {
  const Type* described;
  const ndr::Interface* interface;
  Arguments constructor_arguments;
  std::vector<Attribute> attributes;
  std::vector<PyGetSetDef> getsetters;
  std::vector<PyMethodDef> methods;
  std::deque<std::string> texts;

  const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

struct DescribedType {
  PyTypeObject type;
  Tables* tables;
};

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs);

bool is_described(PyTypeObject* type) {
  return type->tp_new == construct && !(type->tp_flags & Py_TPFLAGS_HEAPTYPE);
}

// The tables of the first described type that a class inherits from and that `fits`.
template <class Fits>
const Tables& tables_of(PyObject* cls, Fits fits) {
  PyObject* bases = reinterpret_cast<PyTypeObject*>(cls)->tp_mro;
  for (Py_ssize_t i = 0; bases && i < PyTuple_GET_SIZE(bases); ++i) {
    auto* base = reinterpret_cast<DescribedType*>(PyTuple_GET_ITEM(bases, i));
    if (is_described(&base->type) && fits(*base->tables->described)) return *base->tables;
  }
  raise(PyExc_TypeError, "%R is not a record type", cls);
}

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    const Tables& tables =
        tables_of(reinterpret_cast<PyObject*>(type), [](const Type&) { return true; });
    const Type& described = *tables.described;
    if (described.kind == Kind::Union)
      raise(PyExc_TypeError, "New %s Objects are not supported", type->tp_name);
    if (tables.constructor_arguments == Arguments::Refused &&
        type->tp_init == PyBaseObject_Type.tp_init &&
        (PyTuple_GET_SIZE(args) || (kwargs && PyDict_GET_SIZE(kwargs)))) {
      raise(PyExc_TypeError, "%s() takes no arguments", type->tp_name);
    }
    return pygavroc_steal(type, &described, ndr::new_record(described));
  });
}

[[noreturn]] void wrong_record(PyObject* self, const Type& expected) {
  raise(PyExc_TypeError,
        "this '%s' object does not hold a %s",
        Py_TYPE(self)->tp_name,
        python_type(expected)->tp_name);
}

// The interpreter has checked the class of `self`, so it is a wrapper; but of what?
inline uint8_t* record_of(PyObject* self, const Type& expected) {
  if (wrapper(self).record != &expected) [[unlikely]]
    wrong_record(self, expected);
  return wrapper(self).ptr;
}

// ---- Attributes

PyObject* get_any(PyObject* self, void* closure) {
  const Attribute& attribute = *static_cast<Attribute*>(closure);
  return guard([&] {
    return read_member(*attribute.member, record_of(self, *attribute.owner), wrapper(self).block);
  });
}

// Most attributes are plain numbers, which need none of the decisions of read_member().
template <class Number>
PyObject* get_number(PyObject* self, void* closure) {
  const Attribute& attribute = *static_cast<Attribute*>(closure);
  if (wrapper(self).record != attribute.owner) [[unlikely]]
    return get_any(self, closure);
  return PyLong_FromLong(ndr::load<Number>(wrapper(self).ptr + attribute.member->offset));
}

getter getter_for(const Member& m) {
  if (m.kind != Kind::Unsigned || m.shape != ndr::Shape::Single ||
      m.type->wire != ndr::Wire::Natural)
    return get_any;
  return m.type->size == 2   ? get_number<uint16_t>
         : m.type->size == 4 ? get_number<uint32_t>
                             : get_any;
}

int set_any(PyObject* self, PyObject* value, void* closure) {
  return guard([&] {
    const Attribute& attribute = *static_cast<Attribute*>(closure);
    const Member& m = *attribute.member;
    uint8_t* owner = record_of(self, *attribute.owner);
    if (!value) {
      const char* half = m.half == Half::None ? "" : m.half == Half::In ? "in." : "out.";
      raise(PyExc_AttributeError,
            "Cannot delete NDR object: struct object->%s%s",
            half,
            m.bare_name());
    }
    assign_member(m, owner, value);
  });
}

// Likewise most assignments: a plain int that fits needs none of the decisions of assign_member(),
// and anything else takes its path, which gives the same result and the same errors.
template <class Number>
int set_number(PyObject* self, PyObject* value, void* closure) {
  const Attribute& attribute = *static_cast<Attribute*>(closure);
  if (value && PyLong_CheckExact(value) && wrapper(self).record == attribute.owner) [[likely]] {
    int overflow;
    const long number = PyLong_AsLongAndOverflow(value, &overflow);
    if (!overflow && number >= 0 && number <= long{std::numeric_limits<Number>::max()}) {
      ndr::store<Number>(wrapper(self).ptr + attribute.member->offset, number);
      return 0;
    }
  }
  return set_any(self, value, closure);
}

setter setter_for(const Member& m) {
  if (m.kind != Kind::Unsigned || m.shape != ndr::Shape::Single || m.is_block) return set_any;
  return m.type->size == 2   ? set_number<uint16_t>
         : m.type->size == 4 ? set_number<uint32_t>
                             : set_any;
}

void define_attributes(Tables& tables) {
  const Type& described = *tables.described;
  for (const Member& m : described.members) tables.attributes.push_back({&described, &m});
  for (Attribute& attribute : tables.attributes) {
    const Member& m = *attribute.member;
    const bool is_result = described.is_call() && &m == &described.members.back();
    std::string doc =
        is_result ? "Tamsic-generated element of type " : "Tamsic-generated element of base type ";
    tables.getsetters.push_back(
        {m.name, getter_for(m), setter_for(m), tables.keep(doc + m.element_name()), &attribute});
  }
  tables.getsetters.push_back({});
}

// ---- Methods of structures and operations

Ref to_bytes(const ndr::Buffer& buffer) {
  return Ref(
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}
Ref to_str(const ndr::Buffer& buffer) {
  return str({reinterpret_cast<const char*>(buffer.data()), buffer.size()}, "backslashreplace");
}

PyObject* struct_pack(const Tables& tables, PyObject* self) {
  return guard([&] {
    ndr::Buffer out;
    ndr::ndr_push_struct_blob(out, *tables.described, record_of(self, *tables.described));
    return to_bytes(out);
  });
}

PyObject* struct_unpack(const Tables& tables, PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    static constexpr const char* keywords[] = {"data_blob", "allow_remaining", nullptr};
    uint8_t* record = record_of(self, *tables.described);
    const uint8_t* data;
    Py_ssize_t size;
    PyObject* allow_remaining = nullptr;
    parse(args, kwargs, "y#|O:__ndr_unpack__", keywords, &data, &size, &allow_remaining);
    const bool must_consume = !is_true(allow_remaining);
    const ndr::Bytes in(data, size);
    const size_t consumed = ndr::ndr_pull_struct_blob(in, *tables.described, record);
    if (must_consume) ndr::require_all_consumed(in, consumed, *tables.described);
    return Ref::none();
  });
}

PyObject* struct_print(const Tables& tables, PyObject* self) {
  return guard([&] {
    ndr::Buffer out;
    ndr::ndr_print_struct_string(out, *tables.described, record_of(self, *tables.described));
    return to_str(out);
  });
}

PyObject* struct_str(PyObject* self) {
  const Type* record = wrapper(self).record;
  if (!record || !record->to_text) return PyObject_Repr(self);
  return guard([&] { return str(record->to_text(wrapper(self).ptr)); });
}

// The operation as the interface's table has it.
const Type& call_in(const Tables& tables, const char* purpose) {
  const size_t opnum = tables.described->opnum;
  if (opnum >= tables.interface->calls.size() || !tables.interface->calls[opnum]) {
    raise(PyExc_TypeError,
          "Internal Error, ndr_interface_call missing for py_%s_ndr_%s",
          tables.described->name,
          purpose);
  }
  return *tables.interface->calls[opnum];
}

template <Half half>
PyObject* call_pack(const Tables& tables, PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    static constexpr const char* keywords[] = {"bigendian", "ndr64", nullptr};
    PyObject *big_endian = nullptr, *ndr64 = nullptr;
    parse(args,
          kwargs,
          half == Half::In ? "|OO:__ndr_pack_in__" : "|OO:__ndr_pack_out__",
          keywords,
          &big_endian,
          &ndr64);
    const ndr::Syntax syntax{is_true(big_endian), is_true(ndr64)};
    const Type& call = call_in(tables, "pack");
    ndr::Buffer out;
    ndr::ndr_push_function_blob(out, call, half, syntax, record_of(self, call));
    return to_bytes(out);
  });
}

template <Half half>
PyObject* call_unpack(const Tables& tables, PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    static constexpr const char* keywords[] = {"data_blob",
                                               "bigendian",
                                               "ndr64",
                                               "allow_remaining",
                                               nullptr};
    const uint8_t* data;
    Py_ssize_t size;
    PyObject *big_endian = nullptr, *ndr64 = nullptr, *allow_remaining = nullptr;
    parse(args,
          kwargs,
          half == Half::In ? "y#|OOO:__ndr_unpack_in__" : "y#|OOO:__ndr_unpack_out__",
          keywords,
          &data,
          &size,
          &big_endian,
          &ndr64,
          &allow_remaining);
    const ndr::Syntax syntax{is_true(big_endian), is_true(ndr64)};
    const bool must_consume = !is_true(allow_remaining);
    const Type& call = call_in(tables, "unpack");
    const ndr::Bytes in(data, size);
    const size_t consumed =
        ndr::ndr_pull_function_blob(in, call, half, syntax, record_of(self, call));
    if (must_consume) ndr::require_all_consumed(in, consumed, call, half);
    return Ref::none();
  });
}

template <Half half>
PyObject* call_print(const Tables& tables, PyObject* self) {
  return guard([&] {
    const Type& call = call_in(tables, "print");
    ndr::Buffer out;
    ndr::ndr_print_function_string(out, call, half, record_of(self, call));
    return to_str(out);
  });
}

// A PyMethodDef carries no pointer of its own, but the interpreter gives a method of METH_METHOD
// the class that defines it, and that class's tables say what to work on. So one function serves
// each kind of method, on every type that has it, and no count of types limits them.
using WithoutArguments = PyObject* (*)(const Tables&, PyObject* self);
using WithArguments = PyObject* (*)(const Tables&,
                                    PyObject* self,
                                    PyObject* args,
                                    PyObject* kwargs);

// The class that defines such a method is a described type itself, never a subclass of one.
const Tables& tables_of(PyTypeObject* defining) {
  return *reinterpret_cast<DescribedType*>(defining)->tables;
}

// In the words of METH_NOARGS, under the name that the defining class gives `function`.
PyObject* refuse_arguments(PyTypeObject* defining,
                           PyCMethod function,
                           Py_ssize_t given,
                           bool named) {
  return guard([&]() -> Ref {
    const auto& methods = tables_of(defining).methods;
    const char* name =
        std::ranges::find(methods, _PyCFunction_CAST(function), &PyMethodDef::ml_meth)->ml_name;
    const Ref owner(PyType_GetQualName(defining));
    if (named) raise(PyExc_TypeError, "%U.%s() takes no keyword arguments", owner.get(), name);
    raise(PyExc_TypeError, "%U.%s() takes no arguments (%zd given)", owner.get(), name, given);
  });
}

template <WithoutArguments work>
PyObject* run(PyObject* self,
              PyTypeObject* defining,
              PyObject* const*,
              size_t nargsf,
              PyObject* kwnames) {
  const Py_ssize_t given = PyVectorcall_NARGS(nargsf);
  const bool named = kwnames && PyTuple_GET_SIZE(kwnames);
  if (given || named) [[unlikely]]
    return refuse_arguments(defining, run<work>, given, named);
  return work(tables_of(defining), self);
}

// Hands the arguments on as METH_VARARGS | METH_KEYWORDS has them, for parse().
template <WithArguments work>
PyObject* run(PyObject* self,
              PyTypeObject* defining,
              PyObject* const* args,
              size_t nargsf,
              PyObject* kwnames) {
  return guard([&] {
    const Py_ssize_t given = PyVectorcall_NARGS(nargsf);
    const Ref positional(PyTuple_New(given));
    for (Py_ssize_t i = 0; i < given; ++i)
      PyTuple_SET_ITEM(positional.get(), i, Py_NewRef(args[i]));
    Ref named;
    if (kwnames) {
      named = Ref(PyDict_New());
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i)
        check(PyDict_SetItem(named.get(), PyTuple_GET_ITEM(kwnames, i), args[given + i]) == 0);
    }
    return Ref(work(tables_of(defining), self, positional.get(), named.get()));
  });
}

template <auto work>
PyMethodDef method(const char* name, const char* doc) {
  const PyCMethod function = run<work>;
  return {name, _PyCFunction_CAST(function), METH_METHOD | METH_FASTCALL | METH_KEYWORDS, doc};
}

void define_methods(Tables& tables) {
  const Type& described = *tables.described;
  if (described.is_call()) {
    tables.methods = {
        method<call_pack<Half::In>>(
            "__ndr_pack_in__",
            "S.ndr_pack_in(object, bigendian=False, ndr64=False) -> blob\nNDR pack input"),
        method<call_pack<Half::Out>>(
            "__ndr_pack_out__",
            "S.ndr_pack_out(object, bigendian=False, ndr64=False) -> blob\nNDR pack output"),
        method<call_unpack<Half::In>>(
            "__ndr_unpack_in__",
            "S.ndr_unpack_in(class, blob, bigendian=False, ndr64=False, allow_remaining=False) -> "
            "None\nNDR unpack input"),
        method<call_unpack<Half::Out>>(
            "__ndr_unpack_out__",
            "S.ndr_unpack_out(class, blob, bigendian=False, ndr64=False, allow_remaining=False) -> "
            "None\nNDR unpack output"),
        method<call_print<Half::In>>("__ndr_print_in__",
                                     "S.ndr_print_in(object) -> None\nNDR print input"),
        method<call_print<Half::Out>>("__ndr_print_out__",
                                      "S.ndr_print_out(object) -> None\nNDR print output"),
    };
  } else if (described.is_public) {
    tables.methods = {
        method<struct_pack>("__ndr_pack__", "S.ndr_pack(object) -> blob\nNDR pack"),
        method<struct_unpack>(
            "__ndr_unpack__",
            "S.ndr_unpack(class, blob, allow_remaining=False) -> None\nNDR unpack"),
        method<struct_print>("__ndr_print__", "S.ndr_print(object) -> None\nNDR print"),
    };
  }
}

// ---- Class methods

PyObject* call_opnum(PyObject* cls, PyObject*) {
  return guard([&] {
    return Ref(PyLong_FromLong(
        tables_of(cls, [](const Type& type) { return type.is_call(); }).described->opnum));
  });
}

// The arguments of __import__ and __export__. A union holds its own data, so nothing is ever hung
// on `mem_ctx`; it only has to be a memory context.
struct Conversion {
  Conversion(PyObject* cls, PyObject* args, PyObject* kwargs, const char* format)
      : type(*tables_of(cls, [](const Type& type) { return type.kind == Kind::Union; }).described) {
    static constexpr const char* keywords[] = {"mem_ctx", "level", "in", nullptr};
    PyObject* mem_ctx;
    parse(args, kwargs, format, keywords, &mem_ctx, &level, &in);
    if (!_pygavroc_get_ptr(mem_ctx)) raise(PyExc_TypeError, "mem_ctx is NULL)!");
    if (!shows_whole_block(mem_ctx))
      raise(PyExc_TypeError, "mem_ctx lies inside another record and is no memory context");
  }

  const Type& type;
  int level;
  PyObject* in;
};

PyObject* union_import(PyObject* cls, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    const Conversion conversion(cls, args, kwargs, "OiO:import");
    void* block = _pygavroc_get_mem_ctx(conversion.in);
    if (!block || &gavroc::kind_of(block) != &conversion.type) {
      raise(PyExc_TypeError, "in needs to be a pointer to union %s!", conversion.type.name);
    }
    return pyrpc_import_union(conversion.type, conversion.level, ndr::union_at(block));
  });
}

PyObject* union_export(PyObject* cls, PyObject* args, PyObject* kwargs) {
  return guard([&] {
    const Conversion conversion(cls, args, kwargs, "OiO:export");
    return pygavroc_GenericObject_reference_ex(
        pyrpc_export_union(conversion.type, conversion.level, conversion.in).get());
  });
}

void define_class_methods(Tables& tables, const char* type_name) {
  auto with_keywords = [](const char* name, PyCFunctionWithKeywords function, const char* doc) {
    return PyMethodDef{name,
                       _PyCFunction_CAST(function),
                       METH_VARARGS | METH_KEYWORDS | METH_CLASS,
                       doc};
  };
  const Type& described = *tables.described;
  if (described.kind == Kind::Union) {
    // After the NDR methods of a public union.
    tables.methods.push_back(
        with_keywords("__import__", union_import, "T.__import__(mem_ctx, level, in) => ret."));
    tables.methods.push_back(
        with_keywords("__export__", union_export, "T.__export__(mem_ctx, level, in) => ret."));
  } else if (described.is_call()) {
    char doc[128];
    std::snprintf(doc,
                  sizeof doc,
                  "%s.opnum() -> %d (0x%02x) ",
                  type_name,
                  described.opnum,
                  described.opnum);
    tables.methods.push_back({"opnum", call_opnum, METH_NOARGS | METH_CLASS, tables.keep(doc)});
  }
  tables.methods.push_back({});
}

// Every type defined so far.
std::vector<const Type*>& defined_types() {
  static std::vector<const Type*> types;
  return types;
}

}  // namespace

PyTypeObject* define_type(const Type& described,
                          std::string name,
                          Arguments constructor_arguments,
                          const ndr::Interface* interface) {
  if (python_type(described)) return python_type(described);
  auto* tables = new Tables{&described, interface, constructor_arguments, {}, {}, {}, {}};
  auto* defined = new DescribedType{
      new_type(tables->keep(std::move(name)), pygavroc_BaseObject_size(), construct),
      tables};
  PyTypeObject* type = &defined->type;

  if (described.kind == Kind::Record) define_attributes(*tables);
  define_methods(*tables);
  define_class_methods(*tables, type->tp_name);
  type->tp_base = &BaseObject;
  type->tp_getset = tables->getsetters.data();
  type->tp_methods = tables->methods.data();
  if (described.to_text) type->tp_str = struct_str;
  check(PyType_Ready(type) == 0);
  *described.binding = type;
  defined_types().push_back(&described);
  return type;
}

void require_python_types() {
  for (const Type* owner : defined_types()) {
    for (const Member& m : owner->members) {
      if ((m.kind == Kind::Record || m.kind == Kind::Union) && !python_type(*m.type)) {
        raise(PyExc_ImportError,
              "%s has no Python type, which %s.%s needs",
              m.type->name,
              owner->name,
              m.name);
      }
    }
  }
}

void add_type(const Ref& module, PyTypeObject* type) {
  check(PyModule_AddType(module.get(), type) == 0);
}

void add_constants(const Ref& module, std::span<const ndr::Constant> constants) {
  for (const ndr::Constant& constant : constants) {
    const Ref value =
        constant.text ? str(constant.text) : Ref(PyLong_FromUnsignedLongLong(constant.value));
    check(PyModule_AddObjectRef(module.get(), constant.name, value.get()) == 0);
  }
}

}  // namespace py

// Python types made from descriptions.
#pragma once

#include "runtime/ndr/ndr.h"
#include "runtime/python/pygavroc.h"

namespace py {

enum class Arguments { Ignored, Refused };

// Makes and readies the type of a structure, a union or an operation, which lasts for good. From
// then on python_type() gives it. An operation also names the interface that it belongs to.
PyTypeObject* define_type(const ndr::Type& described,
                          std::string name,
                          Arguments constructor_arguments,
                          const ndr::Interface* interface = nullptr);

// A member of a record or union type reads as a wrapper of that type, so each one that a defined
// type names, as a member, a parameter or an arm, must have been defined too. Raises ImportError
// for the first that was not.
void require_python_types();

// Adds a type to a module, under the last part of its name.
void add_type(const Ref& module, PyTypeObject* type);
void add_constants(const Ref& module, std::span<const ndr::Constant> constants);

}  // namespace py

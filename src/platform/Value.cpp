// A property-list value: string, real, integer, boolean, array or string-keyed dictionary.
#include "platform/Value.h"

namespace platform {

namespace {
// Reads a value as whatever kind the caller asks for, and never throws over a mismatch: the const
// readers fall back to zero, false or one of these shared empty constants. References to the
// constants stay good, while others point into the value and last only until its contents are
// replaced. Numbers convert among themselves, but strings are not parsed.
const std::string kEmptyString;
const Array kEmptyArray;
const Dict kEmptyDict;
const Value kNil;
}  // namespace

const std::string& Value::asString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmptyString;
}

double Value::asDouble() const {
  switch (type()) {
    case Type::Real:
      return std::get<double>(v_);
    case Type::Integer:
      // Integers beyond 2^53 may round: 9007199254740993 reads as 9007199254740992.
      return static_cast<double>(std::get<int64_t>(v_));
    case Type::Boolean:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

int64_t Value::asInteger() const {
  switch (type()) {
    case Type::Real: {
      double d = std::get<double>(v_);
      // Out-of-range and NaN reals give 0 rather than undefined behaviour.
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(d);
    }
    case Type::Integer:
      return std::get<int64_t>(v_);
    case Type::Boolean:
      return std::get<bool>(v_) ? 1 : 0;
    default:
      return 0;
  }
}

bool Value::asBool() const {
  switch (type()) {
    case Type::Boolean:
      return std::get<bool>(v_);
    case Type::Integer:
      return std::get<int64_t>(v_) != 0;
    case Type::Real:
      // Not the same as asInteger() != 0: 0.5 and NaN are true here but give 0 there.
      return std::get<double>(v_) != 0.0;
    default:
      return false;
  }
}

const Array& Value::asArray() const {
  if (auto* a = std::get_if<Array>(&v_)) return *a;
  return kEmptyArray;
}

Array& Value::array() {
  // Replaces any other kind, not just nil: a string or number held before is lost.
  if (!isArray()) v_ = Array{};
  return std::get<Array>(v_);
}

const Dict& Value::asDict() const {
  if (auto* d = std::get_if<Dict>(&v_)) return *d;
  return kEmptyDict;
}

Dict& Value::dict() {
  if (!isDict()) v_ = Dict{};
  return std::get<Dict>(v_);
}

const Value& Value::operator[](const std::string& key) const {
  const Dict& d = asDict();
  auto it = d.find(key);
  // A missing key and a stored nil look alike here; has() tells them apart.
  return it == d.end() ? kNil : it->second;
}

Value& Value::operator[](const std::string& key) {
  // Even a mere read through a non-const value adds a nil entry for a missing key, and turns a
  // non-dictionary into a dictionary.
  return dict()[key];
}

bool Value::has(const std::string& key) const {
  const Dict& d = asDict();
  return d.find(key) != d.end();
}

const char* typeName(Value::Type t) {
  switch (t) {
    case Value::Type::Nil:
      return "nil";
    case Value::Type::String:
      return "string";
    case Value::Type::Real:
      return "real";
    case Value::Type::Integer:
      return "integer";
    case Value::Type::Boolean:
      return "boolean";
    case Value::Type::List:
      return "array";
    case Value::Type::Dictionary:
      return "dict";
  }
  return "nil";
}

}  // namespace platform

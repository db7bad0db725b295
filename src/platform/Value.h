// A property-list value: string, real, integer, boolean, array or string-keyed dictionary.
// City records and weather records are dictionaries of these; integer and real stay distinct so
// that a stored file keeps its value types.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

class Value {
 public:
  // List holds an Array, Dictionary a Dict.
  enum class Type { Nil, String, Real, Integer, Boolean, List, Dictionary };

  Value() = default;
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(double d) : v_(d) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(bool b) : v_(b) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dict d) : v_(std::move(d)) {}

  static Value integer(int64_t i) { return Value(i); }
  static Value real(double d) { return Value(d); }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNil() const { return type() == Type::Nil; }
  bool isString() const { return type() == Type::String; }
  bool isReal() const { return type() == Type::Real; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isNumber() const { return isReal() || isInteger() || isBoolean(); }
  bool isBoolean() const { return type() == Type::Boolean; }
  bool isArray() const { return type() == Type::List; }
  bool isDict() const { return type() == Type::Dictionary; }

  // Readers that convert between the number kinds as the platform's number objects do, and give
  // 0, NO or "" for a value of another kind.
  const std::string& asString() const;
  double asDouble() const;
  int64_t asInteger() const;
  int asInt() const { return static_cast<int>(asInteger()); }
  bool asBool() const;

  const Array& asArray() const;
  Array& array();  // turns a nil value into an empty array
  const Dict& asDict() const;
  Dict& dict();  // turns a nil value into an empty dictionary

  // Dictionary access: a missing key reads as nil; writing creates the entry.
  const Value& operator[](const std::string& key) const;
  Value& operator[](const std::string& key);
  bool has(const std::string& key) const;

  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<std::monostate, std::string, double, int64_t, bool, Array, Dict> v_;
};

const char* typeName(Value::Type t);

}  // namespace platform

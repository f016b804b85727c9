#pragma once

#include <any>
#include <utility>

// The state that crosses blocks, as a party to the conversion declares it:
// all that converting a block reads of what the blocks before it did, held
// as one value that can be compared with another and handed back. A block
// converted from the same carried state gives the same lines, rule and
// warnings wherever and whenever it is converted; the chunked conversion
// relies on that alone to know which chunks it must convert again.
class CarriedState {
public:
    CarriedState() = default;
    template <class Value>
    explicit CarriedState(Value value)
        : value_(std::move(value)), equal_([](const std::any& one, const std::any& other) {
              return std::any_cast<const Value&>(one) == std::any_cast<const Value&>(other);
          }) {}

    template <class Value>
    const Value& as() const {
        return std::any_cast<const Value&>(value_);
    }

    // Two values are equal when they are of the same type and compare equal.
    friend bool operator==(const CarriedState& one, const CarriedState& other) {
        if (one.equal_ == nullptr || other.equal_ == nullptr) return one.equal_ == other.equal_;
        return one.value_.type() == other.value_.type() && one.equal_(one.value_, other.value_);
    }

private:
    std::any value_;
    bool (*equal_)(const std::any&, const std::any&) = nullptr;
};
